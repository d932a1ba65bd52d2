apphost_add_bench(bench_text SOURCES bench_text.cpp LIBS host_text engine)
