-- Misspelt host members that luacheck must flag with the host's standard.
local manager = WebRequestManager.Instance
local player = GameObject.Fnd("Player")
AppConst.AppName = "renamed"
print(manager, player)
