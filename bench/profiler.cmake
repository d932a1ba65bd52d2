# The profiler's overhead: the same frame built with the scopes compiled in and without them.
# The engine and binding libraries are built a second time from their own sources with
# APPHOST_PROFILE_SCOPES_OFF; bench/profiler_overhead.sh runs both programs in turns.
function(apphost_noscopes_copy target base)
  get_target_property(sources ${target} SOURCES)
  get_target_property(dir ${target} SOURCE_DIR)
  set(absolute "")
  foreach(s IN LISTS sources)
    if(IS_ABSOLUTE "${s}")
      list(APPEND absolute "${s}")
    else()
      list(APPEND absolute "${dir}/${s}")
    endif()
  endforeach()
  add_library(${target}_noscopes STATIC EXCLUDE_FROM_ALL ${absolute})
  target_compile_definitions(${target}_noscopes PUBLIC APPHOST_PROFILE_SCOPES_OFF)
  target_include_directories(${target}_noscopes PUBLIC ${APPHOST_ROOT}
    PRIVATE $<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>)
  get_target_property(libs ${target} LINK_LIBRARIES)
  list(TRANSFORM libs REPLACE "^engine$" "engine_noscopes")
  target_link_libraries(${target}_noscopes PUBLIC ${libs})
endfunction()

if(TARGET engine AND TARGET luabind)
  apphost_noscopes_copy(engine engine)
  apphost_noscopes_copy(luabind luabind)
  apphost_add_bench(bench_profiler_scopes SOURCES bench_profiler.cpp LIBS luabind engine)
  add_executable(bench_profiler_noscopes bench_profiler.cpp)
  target_link_libraries(bench_profiler_noscopes PRIVATE luabind_noscopes engine_noscopes)
  # Not a benchmark program of its own (bench/run runs bench_* programs): the script runs it.
  set_target_properties(bench_profiler_noscopes PROPERTIES RUNTIME_OUTPUT_DIRECTORY
                        ${CMAKE_BINARY_DIR}/bench/helpers OUTPUT_NAME profiler_noscopes)
endif()
