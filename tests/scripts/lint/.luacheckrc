-- Fixtures that luacheck must flag with the host's standard (tests/scripts/CMakeLists.txt).
stds.apphost = dofile(os.getenv("APPHOST_LUACHECK_STD") or "apphost.luacheck.lua")
std = "luajit+apphost"
