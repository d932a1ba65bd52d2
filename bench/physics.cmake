# Moving 2D and 3D physics with Lua enter handlers against the libraries driven directly.
apphost_add_bench(bench_physics SOURCES bench_physics.cpp LIBS host_extends luabind_engine dep::box2d dep::bullet)
