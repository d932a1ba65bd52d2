# Utility library: codec and hash throughput, and file operations against the CLI tools.
if(TARGET host_services)
  apphost_add_bench(bench_util SOURCES bench_util.cpp LIBS host_services)
endif()
