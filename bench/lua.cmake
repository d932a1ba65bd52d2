# Binding layer: calls and property access against the raw Lua C API.
if(TARGET luabind)
  apphost_add_bench(bench_lua_binding SOURCES bench_lua_binding.cpp LIBS luabind)
endif()
