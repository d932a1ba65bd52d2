-- Checks the demo's scripts against the host's script API: run `luacheck .` in this folder.
-- apphost.luacheck.lua is generated: `apphost api --format luacheck -o apphost.luacheck.lua`
-- (CI checks against a fresh one through APPHOST_LUACHECK_STD).
stds.apphost = dofile(os.getenv("APPHOST_LUACHECK_STD") or "apphost.luacheck.lua")
std = "luajit+apphost"
exclude_files = {"apphost.luacheck.lua"}
unused_args = false
redefined = false
