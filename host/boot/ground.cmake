# The ground: constants and directory getters, with their script face. Includes only platform/.
set(APPHOST_PBXOR_KEY "Ap7xQ2" CACHE STRING "XOR key of the protocol-description files (6 ASCII characters)")
add_library(host_ground STATIC
  ${CMAKE_CURRENT_LIST_DIR}/app_const.cpp
  ${CMAKE_CURRENT_LIST_DIR}/app_const_lua.cpp
  ${CMAKE_CURRENT_LIST_DIR}/app_paths.cpp
)
target_compile_definitions(host_ground PRIVATE APPHOST_PBXOR_KEY="${APPHOST_PBXOR_KEY}")
target_include_directories(host_ground PUBLIC ${APPHOST_ROOT})
target_link_libraries(host_ground PUBLIC luabind engine)
