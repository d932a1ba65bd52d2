// Each event family made to happen for real and seen through its slot: colliding bodies,
// triggers with destruction during the callback, a click and a drag on an image, an object
// leaving the view, a clip event, focus and pause, acceleration.
#include <gtest/gtest.h>

#include "platform/engine/device/input.h"
#include "platform/engine/graphics/screen.h"
#include "tests/support/host_fixture.h"

namespace {

using apphost_test::HostFixture;

class EventsTest : public HostFixture {
 protected:
  // The assertion leaves SetUp when the host does not start, so InitStart runs only on a started
  // host. Tests set their slots from scripts after this, then step the host and look at what the
  // slots recorded.
  void SetUp() override {
    ASSERT_TRUE(StartHost());
    AppFramework::LuaManager::Instanse()->InitStart();
  }
  // Looks up the current input system at each call and dereferences it unchecked, so it is for use
  // after SetUp has started the host. Tests inject through it first and check the slots after the
  // next Step.
  engine::InputSystem& input() { return *engine::InputSystem::Current(); }
};

// The ground is 1 high and centred at 0, so its top is at 0.5 and a ball of radius 0.5 rests with
// its centre at 1. Only the ball has a body, which is enough for both objects to get the enter.
TEST_F(EventsTest, TwoBodiesCollideIn2D) {
  Run(R"(
    ground = GameObject.New("ground")
    ground:AddComponent(BoxCollider2D).size = Vector2.New(10, 1)
    ball = GameObject.New("ball"); ball.transform.position = Vector3.New(0, 2, 0)
    ball:AddComponent(CircleCollider2D).radius = 0.5
    ball:AddComponent(Rigidbody2D)
    enters, stays, exits = {}, 0, 0
    ball:OnCollisionEnter2D_Lua(function(c) enters[#enters + 1] = c end)
    ball:OnCollisionStay2D_Lua(function(c) stays = stays + 1 end)
    ground:OnCollisionEnter2D_Lua(function(c) groundSaw = c.gameObject.name end)
  )");
  // Two seconds of steps: the ball has one unit to fall, and the rest of the time it lies on the
  // ground, which gives the many stays checked below.
  Step(0.02, 100);
  // Each side is told about the other one: the ball's record names the ground, the ground's slot
  // sees the ball. The normal of the ball's record points up, towards the ball. The script keeps
  // the record and reads it long after the callback, so it has to stay readable.
  Run(R"(
    assert(#enters == 1, "one enter, got " .. #enters)
    local c = enters[1]
    assert(c.gameObject.name == "ground" and c.collider.gameObject.name == "ground")
    assert(c.rigidbody == nil, "the ground has no body")
    assert(c.relativeVelocity.y < -1, "the ball was falling: " .. c.relativeVelocity.y)
    assert(#c.contacts >= 1 and math.abs(c.contacts[1].normal.y - 1) < 1e-3)
    assert(stays > 10 and groundSaw == "ball")
    assert(math.abs(ball.transform.position.y - 1) < 0.05, "resting on the ground")
  )");
}

// Contact points are taken only for records a slot will get: a stay or exit slot set while the
// contact lasts gets the points as they are at that step, not as they were at the enter.
TEST_F(EventsTest, ASlotSetDuringAContactGetsItsCurrentPoints) {
  Run(R"(
    ground = GameObject.New("ground")
    ground:AddComponent(BoxCollider2D).size = Vector2.New(40, 1)
    ball = GameObject.New("ball"); ball.transform.position = Vector3.New(-15, 1.5, 0)
    ball:AddComponent(CircleCollider2D).radius = 0.5
    body = ball:AddComponent(Rigidbody2D)
    enters = 0
    ball:OnCollisionEnter2D_Lua(function(c) enters = enters + 1 end)
  )");
  // Lets the ball drop the half unit to the ground and settle, so that the enter is over before
  // the ball is set rolling.
  Step(0.02, 30);
  Run("body.velocity = Vector2.New(8, 0)");
  // With no stay slot set the ball travels for 0.4 seconds, at most 3.2 units at speed 8. Points
  // kept from the enter would now lie far outside the 0.1 allowed below.
  Step(0.02, 20);
  Run(R"(
    seen = {}
    ball:OnCollisionStay2D_Lua(function(c)
      seen[#seen + 1] = {c.contacts[1].point.x, ball.transform.position.x}
    end)
    ball:OnCollisionExit2D_Lua(function(c) exited = #c.contacts end)
  )");
  // The contact holds through all ten steps, so exactly ten stays are due, one a step.
  Step(0.02, 10);
  // Each stay stored the contact's x beside the ball's x at that moment; on flat ground the point
  // lies right under the centre, so the two must agree while both move on. The ball turns in the
  // plane, so only z of its rotation may differ from zero.
  Run(R"(
    assert(enters == 1 and #seen == 10, enters .. " enters, " .. #seen .. " stays")
    for i, s in ipairs(seen) do
      assert(math.abs(s[1] - s[2]) < 0.1, "stay " .. i .. ": contact at " .. s[1] .. ", ball at " .. s[2])
    end
    assert(seen[10][2] > seen[1][2] + 0.5, "the ball rolls on")
    local z = ball.transform.rotation
    assert(math.abs(z.x) < 1e-6 and math.abs(z.y) < 1e-6 and math.abs(z.z) > 0.1, "the ball turned about z")
  )");
}

TEST_F(EventsTest, TriggerNeedsABodyAndDestroyingDuringTheCallbackEndsIt) {
  Run(R"(
    zone = GameObject.New("zone")
    local box = zone:AddComponent(BoxCollider2D); box.isTrigger = true; box.size = Vector2.New(2, 2)
    static = GameObject.New("static"); static:AddComponent(BoxCollider2D)
    mover = GameObject.New("mover"); mover.transform.position = Vector3.New(5, 0, 0)
    mover:AddComponent(BoxCollider2D)
    mover:AddComponent(Rigidbody2D).bodyType = RigidbodyType2D.Kinematic
    log = {}
    zone:OnTriggerEnter2D_Lua(function(o) log[#log + 1] = "enter " .. o.gameObject.name end)
    zone:OnTriggerExit2D_Lua(function(o) log[#log + 1] = "exit " .. tostring(o and o.gameObject.name) end)
    mover:OnTriggerEnter2D_Lua(function(o) Object.Destroy(mover) end)
  )");
  // The static box already overlaps the zone, but neither has a body. The mover has one and is
  // still at x = 5, outside the zone, so nothing may be logged.
  Step(0.02, 3);
  Run("assert(#log == 0, 'a static shape alone does not trigger: ' .. table.concat(log, ';'))");
  // At x = 0.5 the mover is inside the zone, which reaches from -1 to 1. Both enter slots are due
  // for this one contact, and the mover's own destroys the mover.
  Run("mover.transform.position = Vector3.New(0.5, 0, 0)");
  Step(0.02, 3);
  // The zone still gets its exit, exactly once, but with nil, as the other collider is gone by
  // then. A slot for exits therefore has to accept nil, as the one above does with "o and".
  Run("assert(log[1] == 'enter mover' and log[2] == 'exit nil' and #log == 2, table.concat(log, "
      "';'))");
}

// Stays of a world at rest pass each contact its own collider, through a slot replaced midway,
// a contact that ends and one that begins in another entry.
TEST_F(EventsTest, TriggerStaysPassEachContactItsColliderThroughChanges) {
  // Both circles lie wholly inside the zone, which spans -2 to 2, and apart from each other, so
  // there are two separate contacts. The functions and tables are globals because the later
  // scripts use them again; a local would end with its own script.
  Run(R"(
    zone = GameObject.New("zone")
    local box = zone:AddComponent(BoxCollider2D); box.isTrigger = true; box.size = Vector2.New(4, 4)
    function body(name, x)
      local go = GameObject.New(name); go.transform.position = Vector3.New(x, 0, 0)
      go:AddComponent(CircleCollider2D).radius = 0.25
      go:AddComponent(Rigidbody2D).bodyType = RigidbodyType2D.Kinematic
      return go
    end
    a, b = body("a", -1), body("b", 1)
    seen, first = {}, {}
    zone:OnTriggerStay2D_Lua(function(o)
      local name = o.gameObject.name
      seen[name] = (seen[name] or 0) + 1
      first[name] = first[name] or o
      assert(rawequal(first[name], o), "one value per contact")
    end)
  )");
  Step(0.02, 5);
  Run(R"(
    -- The first step enters; the next four stay.
    assert(seen.a == 4 and seen.b == 4, "a " .. tostring(seen.a) .. " b " .. tostring(seen.b))
    replaced = {}
    zone:OnTriggerStay2D_Lua(function(o) replaced[#replaced + 1] = o.gameObject.name end)
  )");
  // A single step after the replacement: the new slot must get both contacts at once, with no new
  // enter needed. The names are sorted before the check, so the order of contacts within a step is
  // left open.
  Step(0.02, 1);
  Run(R"(
    table.sort(replaced)
    assert(table.concat(replaced, ",") == "a,b", table.concat(replaced, ","))
    a.transform.position = Vector3.New(10, 0, 0)
  )");
  // The step in which a's contact ends. The list is emptied only after it, so whatever this step
  // records does not count below.
  Step(0.02, 1);
  Run(R"(
    replaced = {}
    c = body("c", 0)
  )");
  // In the first step c enters while b stays; in the second both stay. That makes two entries for
  // b and one for c, and none for a, which has left.
  Step(0.02, 2);
  Run(R"(
    table.sort(replaced)
    assert(table.concat(replaced, ",") == "b,b,c", table.concat(replaced, ","))
  )");
}

TEST_F(EventsTest, ASphereFallsOnABoxIn3D) {
  // The ball has to fall through the sensor, a trigger centred at 1.5, before it reaches the
  // floor, whose top is at 0.5. The sensor has no body; the ball's is enough for the trigger.
  Run(R"(
    floor = GameObject.New("floor"); floor:AddComponent(BoxCollider).size = Vector3.New(10, 1, 10)
    ball = GameObject.New("ball"); ball.transform.position = Vector3.New(0, 3, 0)
    ball:AddComponent(SphereCollider).radius = 0.5
    ball:AddComponent(Rigidbody)
    hits = {}
    ball:OnCollisionEnter_Lua(function(c) hits[#hits + 1] = c end)
    sensor = GameObject.New("sensor"); sensor.transform.position = Vector3.New(0, 1.5, 0)
    sensor:AddComponent(BoxCollider).isTrigger = true
    passed = {}
    sensor:OnTriggerEnter_Lua(function(o) passed[#passed + 1] = o.gameObject.name end)
  )");
  Step(0.02, 100);
  // The first hit is the floor although the sensor was met earlier, since a trigger gives no
  // collision. The downward ray meets the sensor above the resting ball. The level ray at 0.8
  // passes between floor and sensor and meets the ball, centred at 1, off its middle: half the
  // chord is the root of 0.25 - 0.04, about 0.46, so the distance is 10 - 0.46 = 9.54.
  Run(R"(
    assert(#hits >= 1 and hits[1].gameObject.name == "floor", "hits " .. #hits)
    local n = hits[1].contacts[1].normal
    assert(math.abs(n.y - 1) < 1e-3, "the normal points from the floor to the ball: " .. n.y)
    assert(passed[1] == "ball", "the ball passed through the sensor")
    local hit, info = Physics.Raycast(Vector3.New(0, 10, 0), Vector3.New(0, -1, 0))
    assert(hit and info.collider.gameObject.name == "sensor", "rays meet triggers too")
    hit, info = Physics.Raycast(Vector3.New(0, 0.8, -10), Vector3.New(0, 0, 1))
    assert(hit and info.collider.gameObject.name == "ball" and math.abs(info.distance - 9.54) < 0.05)
  )");
}

// As in 2D: records are built only for slots that are set, so slots set while a contact lasts
// (one of them from inside a callback) get the contact as it is now, and the exit its last points.
TEST_F(EventsTest, SlotsSetDuringA3DContactGetItsCurrentPoints) {
  Run(R"(
    floor = GameObject.New("floor"); floor:AddComponent(BoxCollider).size = Vector3.New(40, 1, 10)
    ball = GameObject.New("ball"); ball.transform.position = Vector3.New(-15, 1.2, 0)
    ball:AddComponent(SphereCollider).radius = 0.5
    body = ball:AddComponent(Rigidbody)
    enters = 0
    ball:OnCollisionEnter_Lua(function(c) enters = enters + 1 end)
  )");
  // The ball drops 0.2 units and comes to rest with only the enter slot set.
  Step(0.02, 30);
  // The exit slot is set from inside the first stay, while the contact is being reported, and must
  // still be served when this same contact ends later.
  Run(R"(
    body.velocity = Vector3.New(8, 0, 0)
    seen = {}
    ball:OnCollisionStay_Lua(function(c)
      seen[#seen + 1] = {c.contacts[1].point.x, ball.transform.position.x}
      if #seen == 1 then
        ball:OnCollisionExit_Lua(function(e) exited = {#e.contacts, e.contacts[1].point.x} end)
      end
    end)
  )");
  Step(0.02, 10);
  // After the ten stays the ball is lifted to y = 20 without changing its x, which ends the
  // contact in the next step.
  Run(R"(
    assert(enters == 1 and #seen == 10, enters .. " enters, " .. #seen .. " stays")
    for i, s in ipairs(seen) do
      assert(math.abs(s[1] - s[2]) < 0.2, "stay " .. i .. ": contact at " .. s[1] .. ", ball at " .. s[2])
    end
    assert(seen[10][2] > seen[1][2] + 0.5, "the ball rolls on")
    lastX = ball.transform.position.x
    ball.transform.position = Vector3.New(lastX, 20, 0)
  )");
  Step(0.02, 1);
  // The ball has rolled more than 0.5 away from where it was at the first stay, so a point within
  // 0.5 of lastX cannot be the one from the enter.
  Run(R"(
    assert(exited and exited[1] >= 1, "the exit has the last points")
    assert(math.abs(exited[2] - lastX) < 0.5, "at the last place: " .. exited[2] .. " vs " .. lastX)
  )");
}

TEST_F(EventsTest, AClickAndADragOnAnImage) {
  // Fixes the screen size the canvas works with, so that the image placed at (100, 100) is found
  // under the pointer at the same numbers.
  engine::Screen::SetResolution(800, 600);
  Run(R"(
    GameObject.New("EventSystem"):AddComponent(EventSystem)
    canvas = GameObject.New("Canvas"); canvas:AddComponent(RectTransform)
    canvas:AddComponent(Canvas); canvas:AddComponent(GraphicRaycaster)
    button = GameObject.New("Button"); button:AddComponent(RectTransform)
    button.transform:SetParent(canvas.transform, false)
    button.transform.anchoredPosition = Vector2.New(100, 100)
    button:AddComponent(Image)
    log = {}
    button:OnPointerDown_Lua(function(e) log[#log + 1] = "down" end)
    button:OnPointerUp_Lua(function(e) log[#log + 1] = "up" end)
    button:OnPointerClick_Lua(function(e) log[#log + 1] = "click " .. e.clickCount .. " " .. e.position.x end)
    button:OnBeginDrag_Lua(function(e) log[#log + 1] = "begin " .. e.pressPosition.x end)
    button:OnDrag_Lua(function(e) log[#log + 1] = "drag " .. e.delta.x end)
    button:OnEndDrag_Lua(function(e) log[#log + 1] = "end " .. tostring(e.dragging) end)
  )");
  // Press and release fall into one step, yet both are delivered, in order, and the click comes
  // after the up.
  input().InjectPointer(engine::PointerKind::Down, {100, 100});
  input().InjectPointer(engine::PointerKind::Up, {100, 100});
  Step(0.1);
  Run("assert(table.concat(log, ';') == 'down;up;click 1 100', table.concat(log, ';')); log = {}");
  input().InjectPointer(engine::PointerKind::Down, {100, 100});
  // A move of 5 pixels is too short to begin a drag, so the slots hear only the press.
  input().InjectPointer(engine::PointerKind::Move, {105, 100});
  Step(0.1);
  Run("assert(table.concat(log, ';') == 'down', 'under the threshold: ' .. table.concat(log, "
      "';'))");
  // Now 20 pixels from the press, the drag begins. It reports the press position, 100, while the
  // delta counts from the last move: 120 - 105 = 15.
  input().InjectPointer(engine::PointerKind::Move, {120, 100});
  input().InjectPointer(engine::PointerKind::Up, {120, 100});
  Step(0.1);
  // The up comes before the end of the drag, in which dragging is still true. There is no click,
  // although press and release both belong to the button.
  Run("assert(table.concat(log, ';') == 'down;begin 100;drag 15;up;end true', table.concat(log, "
      "';'))");
}

// A drag that ends over a cell drops on it, with the dragged tile, before the tile's end of drag;
// the tile under the finger does not hide the cell, and a drag ending over nothing drops nowhere.
TEST_F(EventsTest, ADragEndingOverACellDropsOnIt) {
  engine::Screen::SetResolution(800, 600);
  Run(R"(
    GameObject.New("EventSystem"):AddComponent(EventSystem)
    canvas = GameObject.New("Canvas"); canvas:AddComponent(RectTransform)
    canvas:AddComponent(Canvas); canvas:AddComponent(GraphicRaycaster)
    local function image(name, x, y)
      local go = GameObject.New(name); go:AddComponent(RectTransform)
      go.transform:SetParent(canvas.transform, false)
      go.transform.anchoredPosition = Vector2.New(x, y)
      go:AddComponent(Image)
      return go
    end
    cell = image("Cell", 300, 100)
    tile = image("Tile", 100, 100)  -- drawn after the cell: on top of it
    log = {}
    tile:OnBeginDrag_Lua(function(e) log[#log + 1] = "begin" end)
    tile:OnDrag_Lua(function(e) tile.transform.anchoredPosition = e.position end)
    tile:OnEndDrag_Lua(function(e) log[#log + 1] = "end" end)
    cell:OnDrop_Lua(function(e) log[#log + 1] = "drop " .. e.pointerDrag.name .. " on cell at " .. e.position.x end)
  )");
  // The press takes the tile, and each drag event moves it to the pointer, so at the release it
  // lies over the cell. The drop has to look past the dragged object to find what is beneath.
  input().InjectPointer(engine::PointerKind::Down, {100, 100});
  input().InjectPointer(engine::PointerKind::Move, {200, 100});
  input().InjectPointer(engine::PointerKind::Move, {300, 100});
  input().InjectPointer(engine::PointerKind::Up, {300, 100});
  Step(0.1);
  Run("assert(table.concat(log, ';') == 'begin;drop Tile on cell at 300;end', table.concat(log, "
      "';')); log = {}");
  // Ending over nothing, or with no drag at all, drops nowhere.
  input().InjectPointer(engine::PointerKind::Down, {300, 100});
  // The first drag left the tile at (300, 100), so this press takes the tile again, not the cell,
  // and carries it off to an empty place.
  input().InjectPointer(engine::PointerKind::Move, {600, 400});
  input().InjectPointer(engine::PointerKind::Up, {600, 400});
  // With the tile gone to (600, 400), this press and release meet the cell itself: a plain click,
  // which must not count as a drop.
  input().InjectPointer(engine::PointerKind::Down, {300, 100});
  input().InjectPointer(engine::PointerKind::Up, {300, 100});
  Step(0.1);
  Run("assert(table.concat(log, ';') == 'begin;end', table.concat(log, ';')); log = {}");
  // Checks only that the slot can be removed by its own call without a script error.
  Run("cell:OnDrop_Remove_Lua()");
}

// A click on an input field's graphic gives the field the focus, as typed text then needs.
TEST_F(EventsTest, AClickFocusesAnInputField) {
  engine::Screen::SetResolution(800, 600);
  Run(R"(
    GameObject.New("EventSystem"):AddComponent(EventSystem)
    canvas = GameObject.New("Canvas"); canvas:AddComponent(RectTransform)
    canvas:AddComponent(Canvas); canvas:AddComponent(GraphicRaycaster)
    box = GameObject.New("Name"); box:AddComponent(RectTransform)
    box.transform:SetParent(canvas.transform, false)
    box.transform.anchoredPosition = Vector2.New(100, 100)
    box:AddComponent(Image)
    field = box:AddComponent(InputField)
    assert(not field.isFocused)
  )");
  // Nothing lies at (300, 300). This click comes first, so that the focus seen later can only be
  // due to the click on the field.
  input().InjectPointer(engine::PointerKind::Down, {300, 300});
  input().InjectPointer(engine::PointerKind::Up, {300, 300});
  Step(0.1);
  Run("assert(not field.isFocused, 'a click elsewhere')");
  input().InjectPointer(engine::PointerKind::Down, {100, 100});
  input().InjectPointer(engine::PointerKind::Up, {100, 100});
  Step(0.1);
  Run("assert(field.isFocused, 'a click on the field')");
}

// The cover has no Image and so draws nothing, yet it stops the pointer. It is created after the
// button under the same canvas and at the same place, which puts it on top.
TEST_F(EventsTest, EatTouchSwallowsThePointerAboveAnImage) {
  engine::Screen::SetResolution(800, 600);
  Run(R"(
    GameObject.New("EventSystem"):AddComponent(EventSystem)
    canvas = GameObject.New("Canvas"); canvas:AddComponent(RectTransform)
    canvas:AddComponent(Canvas); canvas:AddComponent(GraphicRaycaster)
    button = GameObject.New("Button"); button:AddComponent(RectTransform)
    button.transform:SetParent(canvas.transform, false)
    button:AddComponent(Image)
    clicks = 0
    button:OnPointerClick_Lua(function() clicks = clicks + 1 end)
    cover = GameObject.New("Cover"); cover:AddComponent(RectTransform)
    cover.transform:SetParent(canvas.transform, false)
    cover:setEatTouch(true)
  )");
  input().InjectPointer(engine::PointerKind::Down, {0, 0});
  input().InjectPointer(engine::PointerKind::Up, {0, 0});
  Step(0.1);
  Run("assert(clicks == 0); cover:setEatTouch(false)");
  // The same click again with the cover still there but switched off. It now reaches the button,
  // and the total of 1 also shows that the swallowed click was not kept for later.
  input().InjectPointer(engine::PointerKind::Down, {0, 0});
  input().InjectPointer(engine::PointerKind::Up, {0, 0});
  Step(0.1);
  Run("assert(clicks == 1)");
}

TEST_F(EventsTest, AnObjectMovingOutOfTheViewBecomesInvisible) {
  Run(R"(
    local view = GameObject.New("view"); view.transform.position = Vector3.New(0, 0, -10)
    local camera = view:AddComponent(Camera); camera.orthographic = true; camera.orthographicSize = 5
    thing = GameObject.New("thing"); thing:AddComponent(SpriteRenderer)
    log = {}
    thing:OnBecameVisible_Lua(function() log[#log + 1] = "visible" end)
    thing:OnBecameInvisible_Lua(function() log[#log + 1] = "invisible" end)
  )");
  // Visibility is told by a step: the object needs one inside the view before it is moved, or
  // there would be no change to invisible to report.
  Step(0.1);
  // The view reaches 5 units up and down from its middle and wider by the screen's aspect, so x =
  // 100 is far outside.
  Run("thing.transform.position = Vector3.New(100, 0, 0)");
  Step(0.1);
  Run("assert(table.concat(log, ';') == 'visible;invisible', table.concat(log, ';'))");
}

TEST_F(EventsTest, AClipEventReachesTheAnimationSlot) {
  Run(R"(
    local clip = AnimationClip.New()
    clip:SetCurve("localPosition.x", {0, 0, 1, 10})
    clip:AddEvent(0.5, "Event", "half")
    clip:AddEvent(0.6, "Other", "ignored")
    go = GameObject.New("anim")
    got = {}
    go:AnimationEvent_Lua(function(p) got[#got + 1] = p end)
    go:AddComponent(Animation):AddClip(clip, "move")
  )");
  // Three steps bring the clip to 0.75 seconds, past both events. The one at 0.5 falls exactly on
  // the end of the second step and must still be delivered just once; "Other" does not go to this
  // slot.
  Step(0.25, 3);
  Run("assert(#got == 1 and got[1] == 'half', #got)");
  // The curve is a list of time and value pairs, 0 at 0 and 10 at 1, so at 0.75 it gives 7.5. The
  // script never calls Play: adding the clip sets it going.
  Run("assert(math.abs(go.transform.localPosition.x - 7.5) < 1e-3)");
}

TEST_F(EventsTest, FocusPauseAndAccelerationReachTheirSlots) {
  Run(R"(
    go = GameObject.New("app")
    log = {}
    go:OnApplicationFocus_Lua(function(f) log[#log + 1] = "focus " .. tostring(f) end)
    go:OnApplicationPause_Lua(function(p) log[#log + 1] = "pause " .. tostring(p) end)
    go:Onacceleration_Lua(function(a) acc = a end)
  )");
  input().InjectFocus(false);
  input().InjectPause(true);
  input().InjectAcceleration({0, -1, 0.5f});
  // One step delivers all three injected inputs, focus and pause in the order they came in.
  Step(0.1);
  Run("assert(table.concat(log, ';') == 'focus false;pause true', table.concat(log, ';'))");
  Run("assert(acc.y == -1 and acc.z == 0.5)");
  // Setting nil clears the slot, so the focus injected next adds nothing and the log keeps its two
  // entries.
  Run("go:OnApplicationFocus_Lua(nil)");
  input().InjectFocus(true);
  Step(0.1);
  Run("assert(#log == 2)");
}

TEST_F(EventsTest, TheTopmostTargetWinsAndHoverEntersAndExits) {
  engine::Screen::SetResolution(800, 600);
  // All three items lie at the same place. The canvas order puts "high" above "low" although "low"
  // is made later, and within one canvas the later child is on top, so "over" must win. The log is
  // created before the items and looked up by name when a slot runs.
  Run(R"(
    GameObject.New("EventSystem"):AddComponent(EventSystem)
    local function Panel(name, order)
      local c = GameObject.New(name); c:AddComponent(RectTransform)
      local canvas = c:AddComponent(Canvas); canvas.sortingOrder = order
      c:AddComponent(GraphicRaycaster)
      return c
    end
    local function Item(name, parent)
      local go = GameObject.New(name); go:AddComponent(RectTransform)
      go.transform:SetParent(parent.transform, false)
      go:AddComponent(Image)
      go:OnPointerClick_Lua(function() log[#log + 1] = "click " .. name end)
      go:OnPointerEnter_Lua(function() log[#log + 1] = "enter " .. name end)
      go:OnPointerExit_Lua(function() log[#log + 1] = "exit " .. name end)
      return go
    end
    log = {}
    local high, low = Panel("high", 5), Panel("low", 1)
    Item("under", high); Item("over", high); Item("lowItem", low)
  )");
  input().InjectPointer(engine::PointerKind::Move, {0, 0});
  input().InjectPointer(engine::PointerKind::Down, {0, 0});
  input().InjectPointer(engine::PointerKind::Up, {0, 0});
  // Leaves the items for an empty place, which brings the exit. Only "over" may appear in the log,
  // so what lies beneath it gets neither hover nor click.
  input().InjectPointer(engine::PointerKind::Move, {300, 300});
  Step(0.1);
  Run("assert(table.concat(log, ';') == 'enter over;click over;exit over', table.concat(log, "
      "';'))");
}

TEST_F(EventsTest, ThePhysicsRaycasterDeliversPointerEventsToColliders) {
  // 600 pixels show 6 units of height, so one unit is 100 pixels and the crate at the origin is
  // centred on the screen point (400, 300). No canvas is involved: the raycaster sits on the
  // camera's object.
  engine::Screen::SetResolution(800, 600);
  Run(R"(
    GameObject.New("EventSystem"):AddComponent(EventSystem)
    local view = GameObject.New("view"); view.transform.position = Vector3.New(0, 0, -10)
    local camera = view:AddComponent(Camera); camera.orthographic = true; camera.orthographicSize = 3
    view:AddComponent(PhysicsRaycaster)
    crate = GameObject.New("crate"); crate:AddComponent(BoxCollider2D)
    log = {}
    crate:OnPointerDown_Lua(function(e) log[#log + 1] = "down " .. e.pointerId end)
    crate:OnPointerClick_Lua(function(e) log[#log + 1] = "click" end)
  )");
  // The third argument is the pointer's id, which the slot gets back as pointerId. Pointer 4 goes
  // down in a corner, off the crate, so it adds nothing to the log.
  input().InjectPointer(engine::PointerKind::Down, {400, 300}, 3);
  input().InjectPointer(engine::PointerKind::Up, {400, 300}, 3);
  input().InjectPointer(engine::PointerKind::Down, {10, 10}, 4);
  Step(0.1);
  Run("assert(table.concat(log, ';') == 'down 3;click', table.concat(log, ';'))");
  // Pointer 3 still counts as a touch in the step in which it was released, which makes two.
  // GetTouch counts from 0, so index 1 is pointer 4, in its first phase.
  Run(R"(
    assert(Input.touchCount == 2)
    local t = Input.GetTouch(1)
    assert(t.fingerId == 4 and t.phase == TouchPhase.Began and t.position.x == 10)
  )");
}

}  // namespace
