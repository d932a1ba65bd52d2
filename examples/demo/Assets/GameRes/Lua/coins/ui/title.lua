-- The title screen's buttons (Assets/Res/UI/Title/Title.prefab names this module in its
-- LuaTableExt; each Button's onClick calls "lua:OnPlay" and so on).
local function game() return require("coins.game") end
return {
  OnPlay = function() game().Play() end,
  OnShop = function() game().OpenShop() end,
  OnVideo = function() game().Video() end,
}
