-- The screen: one canvas with an event system; helpers for images and texts on it.
local ui = {}

function ui.Canvas()
  if ui.canvas then return ui.canvas end
  GameObject.New("EventSystem"):AddComponent(EventSystem)
  local canvas = GameObject.New("Canvas")
  canvas:AddComponent(RectTransform)
  canvas:AddComponent(Canvas)
  canvas:AddComponent(GraphicRaycaster)
  ui.canvas = canvas
  return canvas
end

-- A child of the canvas centred at x, y: the canvas's anchored positions are screen pixels from
-- the bottom-left corner.
function ui.Image(name, x, y, w, h, color)
  local go = GameObject.New(name)
  go:AddComponent(RectTransform)
  go.transform:SetParent(ui.Canvas().transform, false)
  go.transform.anchoredPosition = Vector2.New(x, y)
  go.transform.sizeDelta = Vector2.New(w, h)
  go:AddComponent(Image).color = color or Color.New(1, 1, 1, 1)
  return go
end

function ui.Text(name, x, y, w, h, text)
  local go = GameObject.New(name)
  go:AddComponent(RectTransform)
  go.transform:SetParent(ui.Canvas().transform, false)
  go.transform.anchoredPosition = Vector2.New(x, y)
  go.transform.sizeDelta = Vector2.New(w, h)
  local t = go:AddComponent(Text)
  t.text = text
  t.fontSize = 18
  return t
end

return ui
