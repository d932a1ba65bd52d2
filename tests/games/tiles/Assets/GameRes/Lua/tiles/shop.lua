-- The shop panel, loaded from its bundle; its coin icon is a sprite of the late-bound atlas
-- "shop". Buying costs coins and sends one analytics event per purchase.
local shop = {}

local rm
local function manager()
  if not rm then
    rm = ResourceManager.Instanse
    rm.assetBundleManifest = rm:LoadAsset("StreamingAssets.bytes", { "AssetBundleManifest" })[1]
    AtlasManager.Instanse.atlasRequested_CallBack = function(tag)
      return rm:LoadAsset("atlas", { tag })[1]
    end
  end
  return rm
end

-- Calls done(panel) once the panel is on screen.
function shop.Open(parent, done)
  manager():LoadAsset("UI/Shop", { "Shop" }, function(assets)
    local panel = Object.Instantiate(assets[1])
    panel.transform:SetParent(parent.transform, false)
    shop.panel = panel
    done(panel)
  end)
end

-- Returns false when the coins do not reach the price.
function shop.Buy(save, item, price)
  if save.coins < price then return false end
  save.coins = save.coins - price
  save.owned[#save.owned + 1] = item
  AnalyticsEventExt.OnEventLua("purchase", { item = item, price = price, coins_left = save.coins })
  return true
end

-- Destroys the panel, then lets its bundles go: released names, as the manager lists them. The
-- panel goes at once (Object.Destroy would wait for the end of the frame): a thorough release
-- destroys the sprites it still draws.
function shop.Close()
  Object.DestroyImmediate(shop.panel)
  shop.panel = nil
  local released = manager():UnloadAssetBundleByName("UI/Shop", true)
  local atlas = manager():UnloadAssetBundleByName("atlas", true)
  for _, name in ipairs(atlas) do released[#released + 1] = name end
  return released
end

return shop
