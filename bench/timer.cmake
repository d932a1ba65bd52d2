apphost_add_bench(bench_timer SOURCES bench_timer.cpp LIBS host_services)
