-- The shop panel's buttons and its event (Assets/Res/UI/Shop/Shop.prefab): the listener's
-- string response reaches OnShopOpened.
local function game() return require("coins.game") end
return {
  OnShopOpened = function(_, what) Debug.Log("demo: shop event says '" .. what .. "'") end,
  OnBuyMagnet = function() game().Buy("magnet") end,
  OnBuyTime = function() game().Buy("time") end,
  OnClose = function() game().CloseShop() end,
}
