# Whole-process start-up of `apphost run` against a bare LuaJIT, and at 5,000 project files.
if(TARGET apphost)
  apphost_add_bench(bench_startup SOURCES bench_startup.cpp)
  add_dependencies(bench_startup apphost)
  target_compile_definitions(bench_startup PRIVATE APPHOST_EXE="$<TARGET_FILE:apphost>"
                                                   APPHOST_SOURCE_DIR="${APPHOST_ROOT}")
endif()
