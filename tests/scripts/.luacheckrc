-- The game-style test scripts, checked against the host's script API (see examples/demo).
stds.apphost = dofile(os.getenv("APPHOST_LUACHECK_STD") or "apphost.luacheck.lua")
std = "luajit+apphost"
-- lint/ holds scripts that must be flagged.
exclude_files = {"lint/"}
unused_args = false
max_line_length = false
