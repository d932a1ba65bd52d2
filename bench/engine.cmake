apphost_add_bench(bench_engine_tick SOURCES bench_engine_tick.cpp LIBS engine)
# Bytes per scene object made from Lua.
apphost_add_bench(bench_objects SOURCES bench_objects.cpp LIBS luabind_engine)
