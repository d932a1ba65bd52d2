# Transforms moved from Lua (property and numeric forms) against plain Lua tables.
apphost_add_bench(bench_transform_lua SOURCES bench_transform_lua.cpp LIBS host_extends luabind_engine)
