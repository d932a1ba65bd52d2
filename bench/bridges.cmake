# Bridges and behaviour trees: SDK events relayed to Lua, Lua-scripted trees ticked.
if(TARGET host_bridges)
  apphost_add_bench(bench_ad_event_relay SOURCES bench_ad_event_relay.cpp
                    LIBS host_boot host_luahost host_services host_bridges)
endif()
if(TARGET host_behaviortree)
  apphost_add_bench(bench_bt_tick SOURCES bench_bt_tick.cpp
                    LIBS host_boot host_luahost host_services host_behaviortree)
endif()
