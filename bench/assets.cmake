# Asset management: bundle reference counting at scale, bundle texture loads against plain PNG
# decoding, prefab instantiation against building the same tree with engine calls, a screenshot's
# PNG encoding against libpng's.
if(TARGET host_assets)
  apphost_add_bench(bench_assets SOURCES bench_assets.cpp
                    LIBS host_assets host_boot host_luahost host_services engine dep::png)
endif()
