# Checks the floor plan of the includes: cmake -DROOT=<checkout> -P check_floors.cmake
#   platform/ includes nothing from host/ or app/, and the modules other than platform/lua
#   (engine, sdk, tween, behaviortree) no Lua header;
#   in platform/engine, a room (a sub-folder) includes only itself and the rooms earlier in the
#   order;
#   in host/, the ground (host/ground) includes only platform/ and the ground; a subsystem
#   includes the ground, platform/ and subsystems earlier in the order; the roof (host/boot)
#   includes anything in host/.
# Every violation is printed as "file: includes X (reason)"; any violation fails the run.
if(NOT ROOT)
  message(FATAL_ERROR "usage: cmake -DROOT=<checkout> -P check_floors.cmake")
endif()

set(SUBSYSTEMS luahost services assets extends behaviortree text presentation bridges)
set(ENGINE_ROOMS base core device physics graphics text web ui render assets)

# Floor of a platform/engine path: 1.. rooms in order, 99 a file in no known room (it sorts
# above them all, so no room may include it).
function(engine_floor_of path out)
  set(floor 99)
  if(path MATCHES "^platform/engine/([a-z_0-9]+)/")
    list(FIND ENGINE_ROOMS "${CMAKE_MATCH_1}" index)
    if(index GREATER_EQUAL 0)
      math(EXPR floor "${index} + 1")
    endif()
  endif()
  set(${out} ${floor} PARENT_SCOPE)
endfunction()

# Floor of a host/ path: 0 ground, 1.. subsystems in order, 100 roof, -1 not in host/.
function(floor_of path out)
  if(path MATCHES "^host/ground/app_[^/]*$")
    set(${out} 0 PARENT_SCOPE)
  elseif(path MATCHES "^host/boot/")
    set(${out} 100 PARENT_SCOPE)
  elseif(path MATCHES "^host/([a-z_]+)/")
    list(FIND SUBSYSTEMS "${CMAKE_MATCH_1}" index)
    if(index LESS 0)
      set(${out} 99 PARENT_SCOPE)  # an unknown folder sorts just below the roof
    else()
      math(EXPR floor "${index} + 1")
      set(${out} ${floor} PARENT_SCOPE)
    endif()
  else()
    set(${out} -1 PARENT_SCOPE)
  endif()
endfunction()

file(GLOB_RECURSE sources RELATIVE ${ROOT} ${ROOT}/host/*.h ${ROOT}/host/*.cpp
     ${ROOT}/platform/*.h ${ROOT}/platform/*.cpp)
set(violations 0)
foreach(file IN LISTS sources)
  file(STRINGS ${ROOT}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  floor_of(${file} own)
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"].*$" "\\1" target "${line}")
    set(reason "")
    if(file MATCHES "^platform/")
      if(target MATCHES "^(host|app)/")
        set(reason "the platform never uses the host")
      elseif(file MATCHES "^platform/(engine|sdk|tween|behaviortree)/" AND target MATCHES "^(platform/lua/|lua\\.h|lua\\.hpp|lauxlib\\.h|lualib\\.h|luajit)")
        set(reason "only platform/lua knows Lua")
      elseif(file MATCHES "^platform/engine/" AND target MATCHES "^platform/engine/")
        engine_floor_of(${file} own_room)
        engine_floor_of(${target} their_room)
        if(their_room GREATER own_room)
          set(reason "an engine room includes only earlier rooms")
        endif()
      endif()
    elseif(target MATCHES "^app/")
      set(reason "host/ never uses the program")
    elseif(target MATCHES "^host/")
      floor_of(${target} theirs)
      if(own EQUAL 100)
        # the roof may use every floor
      elseif(theirs EQUAL 100)
        set(reason "only the roof includes the roof")
      elseif(own EQUAL 0 AND NOT theirs EQUAL 0)
        set(reason "the ground includes only platform/ and the ground")
      elseif(theirs GREATER own)
        set(reason "a subsystem includes only earlier floors")
      endif()
    endif()
    if(reason)
      message("${file}: includes ${target} (${reason})")
      math(EXPR violations "${violations} + 1")
    endif()
  endforeach()
endforeach()
if(violations GREATER 0)
  message(FATAL_ERROR "${violations} include(s) break the floor plan")
endif()
list(LENGTH sources count)
message("floor plan holds for ${count} files")
