# Event forwarding: trigger stays, per-object timers and pointer dispatch against plain loops.
apphost_add_bench(bench_extends SOURCES bench_extends.cpp LIBS host_extends luabind_engine)
