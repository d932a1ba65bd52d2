# Finds every Debian package the build needs and says which one is missing.
find_package(PkgConfig REQUIRED)

# Libraries linked from the static archives Debian ships beside them, when it does: only our
# code uses them, and every shared library costs each start of the program its loading and
# symbol binding. Their own dependencies that other shared libraries need too (zlib) stay shared.
set(APPHOST_STATIC_ARCHIVES protobuf sqlite3 pcre2-8 nettle freetype lzma png16 brotlidec
    brotlicommon)

# dep::<target> for a pkg-config module; with STATIC, the archives named above replace their
# shared libraries.
function(apphost_require_pkg target module debian)
  cmake_parse_arguments(arg "STATIC" "" "" ${ARGN})
  pkg_check_modules(${target} QUIET IMPORTED_TARGET GLOBAL ${module})
  if(NOT ${target}_FOUND)
    message(FATAL_ERROR "Missing dependency '${module}': install the Debian package '${debian}' "
                        "(scripts/install-deps installs every dependency).")
  endif()
  if(arg_STATIC)
    set(libs)
    foreach(name IN LISTS ${target}_STATIC_LIBRARIES)
      set(archive)
      if(name IN_LIST APPHOST_STATIC_ARCHIVES)
        find_library(APPHOST_ARCHIVE_${name} NAMES lib${name}.a)
        set(archive ${APPHOST_ARCHIVE_${name}})
      endif()
      if(archive)
        list(APPEND libs ${archive})
      elseif(NOT name IN_LIST libs)
        list(APPEND libs ${name})
      endif()
    endforeach()
    set_target_properties(PkgConfig::${target} PROPERTIES INTERFACE_LINK_LIBRARIES "${libs}")
  endif()
  add_library(dep::${target} ALIAS PkgConfig::${target})
endfunction()

function(apphost_require_file var name debian)
  find_file(${var} ${name} PATHS /usr/include /usr/lib/x86_64-linux-gnu /usr/lib/aarch64-linux-gnu
            PATH_SUFFIXES stb lua5.1 nlohmann CLI)
  if(NOT ${var})
    message(FATAL_ERROR "Missing dependency '${name}': install the Debian package '${debian}' "
                        "(scripts/install-deps installs every dependency).")
  endif()
endfunction()

function(apphost_require_lib var name debian)
  find_library(${var} NAMES ${name})
  if(NOT ${var})
    message(FATAL_ERROR "Missing library '${name}': install the Debian package '${debian}' "
                        "(scripts/install-deps installs every dependency).")
  endif()
endfunction()

apphost_require_pkg(luajit luajit libluajit-5.1-dev)
apphost_require_pkg(protobuf protobuf libprotobuf-dev STATIC)
apphost_require_pkg(lzma liblzma liblzma-dev STATIC)
apphost_require_pkg(zip libzip libzip-dev)
apphost_require_pkg(zlib zlib zlib1g-dev)
apphost_require_pkg(curl libcurl libcurl4-openssl-dev)
apphost_require_pkg(nettle nettle nettle-dev STATIC)
apphost_require_pkg(pcre2 libpcre2-8 libpcre2-dev STATIC)
apphost_require_pkg(freetype freetype2 libfreetype-dev STATIC)
apphost_require_pkg(sqlite sqlite3 libsqlite3-dev STATIC)
apphost_require_pkg(box2d box2d libbox2d-dev)
apphost_require_pkg(bullet bullet libbullet-dev)
apphost_require_pkg(sdl2 sdl2 libsdl2-dev)

apphost_require_lib(PROTOC_LIB libprotoc.a libprotoc-dev)
apphost_require_lib(LUA_CJSON_LIB liblua5.1-cjson.a lua-cjson-dev)
apphost_require_lib(LUA_SOCKET_LIB liblua5.1-socket.a lua-socket-dev)
apphost_require_lib(LUA_MIME_LIB liblua5.1-mime.a lua-socket-dev)
apphost_require_lib(LUA_LPEG_LIB liblua5.1-lpeg.a lua-lpeg-dev)

apphost_require_file(STB_IMAGE_H stb_image.h libstb-dev)
apphost_require_file(NLOHMANN_JSON_H nlohmann/json.hpp nlohmann-json3-dev)
apphost_require_file(CLI11_H CLI/CLI.hpp libcli11-dev)
find_package(glm QUIET)
apphost_require_file(GLM_H glm/glm.hpp libglm-dev)

find_package(Threads REQUIRED)
if(APPHOST_BUILD_TESTS)
  # The window's test moves and clicks the mouse through the X test extension.
  apphost_require_pkg(xtst xtst libxtst-dev)
  apphost_require_pkg(x11 x11 libx11-dev)
  find_package(GTest QUIET)
  if(NOT GTest_FOUND)
    message(FATAL_ERROR "Missing GoogleTest: install the Debian packages 'libgtest-dev' and 'libgmock-dev'.")
  endif()
endif()
if(APPHOST_BUILD_BENCH)
  # The screenshot encoder's baseline: libpng's own writer at its defaults.
  apphost_require_pkg(png libpng libpng-dev)
  find_package(benchmark QUIET)
  if(NOT benchmark_FOUND)
    message(FATAL_ERROR "Missing Google Benchmark: install the Debian package 'libbenchmark-dev'.")
  endif()
endif()
