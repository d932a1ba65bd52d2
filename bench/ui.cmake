# One frame of nested UI Images, per Image, at depth 400 over depth 100.
apphost_add_bench(bench_ui_depth SOURCES bench_ui_depth.cpp LIBS engine)
