# First-run installer: the zip and copy routes against unzip and cp -r, and the zip route's
# per-entry cost at two archive sizes.
if(TARGET host_boot)
  apphost_add_bench(bench_install SOURCES bench_install.cpp
                    LIBS host_boot dep::zip)
endif()
