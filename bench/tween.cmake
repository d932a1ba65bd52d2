apphost_add_bench(bench_tween SOURCES bench_tween.cpp LIBS tween engine)
