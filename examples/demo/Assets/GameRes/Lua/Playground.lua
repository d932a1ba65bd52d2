-- A small playground scene: a ball that falls onto the ground (2D collision), a button that
-- counts clicks, a handle that can be dragged, a marker that follows the handle (follow
-- animation) and a per-object timer that ticks every half second. Scripts and tests read what
-- happened from Playground.state.
local Playground = { state = { collisions = {}, clicks = 0, drags = 0, ticks = 0, arrivals = 0 } }
local state = Playground.state

local function UIObject(name, parent, x, y, w, h)
  local go = GameObject.New(name)
  go:AddComponent(RectTransform)
  if parent then go.transform:SetParent(parent.transform, false) end
  go.transform.anchoredPosition = Vector2.New(x, y)
  go.transform.sizeDelta = Vector2.New(w, h)
  return go
end

function Playground.Start()
  GameObject.New("EventSystem"):AddComponent(EventSystem)

  -- World: the ball falls onto the ground; both report the contact.
  local ground = GameObject.New("Ground")
  ground.transform.position = Vector3.New(0, -2, 0)
  ground:AddComponent(BoxCollider2D).size = Vector2.New(20, 1)
  local ball = GameObject.New("Ball")
  ball.transform.position = Vector3.New(0, 3, 0)
  ball:AddComponent(CircleCollider2D).radius = 0.5
  ball:AddComponent(Rigidbody2D)
  ball:OnCollisionEnter2D_Lua(function(c)
    state.collisions[#state.collisions + 1] = c.gameObject.name
    Debug.Log(string.format("demo: the ball hit %s at %.1f m/s", c.gameObject.name,
      math.abs(c.relativeVelocity.y)))
  end)

  -- UI: a canvas centred on the screen (its children are placed in screen pixels from the
  -- bottom-left corner), a button and a draggable handle.
  local canvas = UIObject("Canvas", nil, Screen.width / 2, Screen.height / 2, Screen.width, Screen.height)
  canvas:AddComponent(Canvas)
  canvas:AddComponent(GraphicRaycaster)
  canvas.transform.pivot = Vector2.New(0.5, 0.5)

  local button = UIObject("Button", canvas, -Screen.width / 2 + 100, -Screen.height / 2 + 100, 120, 60)
  button:AddComponent(Image).color = Color.New(0.2, 0.6, 1, 1)
  button:OnPointerClick_Lua(function(e)
    state.clicks = state.clicks + 1
    Debug.Log("demo: button clicked (" .. state.clicks .. ") at " .. e.position.x .. "," .. e.position.y)
  end)

  local handle = UIObject("Handle", canvas, -Screen.width / 2 + 400, -Screen.height / 2 + 100, 80, 80)
  handle:AddComponent(Image).color = Color.New(1, 0.8, 0.2, 1)
  handle:OnBeginDrag_Lua(function(e) Debug.Log("demo: drag started at " .. e.pressPosition.x) end)
  handle:OnDrag_Lua(function(e)
    state.drags = state.drags + 1
    local p = handle.transform.anchoredPosition
    handle.transform.anchoredPosition = Vector2.New(p.x + e.delta.x, p.y + e.delta.y)
  end)
  handle:OnEndDrag_Lua(function(e) Debug.Log("demo: dropped the handle at " .. e.position.x .. "," .. e.position.y) end)

  -- The marker follows the handle at 600 pixels a second and reports each arrival.
  local marker = UIObject("Marker", canvas, -Screen.width / 2 + 400, -Screen.height / 2 + 300, 20, 20)
  -- It sits over the handle once it arrives, so it must let touches through.
  marker:AddComponent(Image).raycastTarget = false
  marker:KeepPositionFollow(handle.transform, 600, 2, function() state.arrivals = state.arrivals + 1 end,
    function() Debug.Log("demo: the marker lost its target") end)

  -- A per-object timer: ticks twice a second, ten times.
  state.timer = ball:addSchedule(function(elapsed) state.ticks = state.ticks + 1 end, 0.5, 10)

  Playground.ball, Playground.button, Playground.handle, Playground.marker = ball, button, handle, marker
  Debug.Log("demo: playground ready")
end

return Playground
