if(NOT TARGET PkgConfig::cpp_httplib)
  pkg_check_modules(cpp_httplib REQUIRED IMPORTED_TARGET GLOBAL cpp-httplib)
endif()
apphost_add_bench(bench_web_requests SOURCES bench_web_requests.cpp
                  LIBS host_services engine dep::curl PkgConfig::cpp_httplib)
