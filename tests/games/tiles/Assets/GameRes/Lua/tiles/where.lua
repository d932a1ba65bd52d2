-- The player's location, shown at the top of the safe area.
local ui = require("tiles.ui")
local where = {}

function where.Show(onShown)
  local area = Screen.safeArea
  local label = ui.Text("Location", area.x + area.width / 2, area.y + area.height - 20, 400, 30, "locating...")
  LocationManager.Instanse:locationRequest(5, function(ok, msg, info)
    label.text = ok and string.format("%.2f, %.2f", info.latitude, info.longitude) or ("no location: " .. msg)
    onShown(label)
  end)
  return label
end

return where
