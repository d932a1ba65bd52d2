// Scene helpers: the lazily indexed reference table, camera fitting, the collider-shaped button
// and nested scroll views handing drags to the view that scrolls that way.
#include <gtest/gtest.h>

#include <cmath>

#include "host/presentation/collider2d_button_image.h"
#include "host/presentation/fixed_nest_scroll_rect.h"
#include "host/presentation/horizontal_fov_lock.h"
#include "host/presentation/refer_game_objects.h"
#include "host/presentation/screen_adjust.h"
#include "platform/engine/core/game_object.h"
#include "platform/engine/core/rect_transform.h"
#include "platform/engine/device/input.h"
#include "platform/engine/graphics/camera.h"
#include "platform/engine/graphics/screen.h"
#include "platform/engine/physics/physics2d.h"
#include "platform/engine/render/virtual_camera.h"
#include "platform/engine/ui/ui_canvas.h"
#include "platform/engine/ui/ui_scroll_rect.h"
#include "tests/support/host_fixture.h"

namespace AppFramework {
namespace {

using engine::GameObject;
using engine::Vector2;

class SceneHelpersTest : public apphost_test::HostFixture {
 protected:
  // InitStart runs after the host has started, and both come before the scripts and components of
  // a test.
  void SetUp() override {
    ASSERT_TRUE(StartHost());
    LuaManager::Instanse()->InitStart();
  }
  // Dereferences the current input system without a check, so it may be used only while the host
  // is running.
  engine::InputSystem& input() { return *engine::InputSystem::Current(); }
  // Counts error entries instead of merely finding one, because the test has to show that a
  // duplicate is reported once and not again on later lookups. Each comparison adds 0 or 1.
  size_t ErrorsContaining(std::string_view text) {
    size_t n = 0;
    for (const auto& e : log_.sink().Entries())
      n += e.level == engine::LogLevel::Error && e.message.find(text) != std::string::npos;
    return n;
  }
};

TEST_F(SceneHelpersTest, ANameListedTwiceIsReportedOnceAndTheSecondEntryWins) {
  GameObject* holder = GameObject::Create("Refs");
  auto* refs = holder->AddComponent<ReferGameObjects>();
  GameObject* a1 = GameObject::Create("a1");
  GameObject* b = GameObject::Create("b");
  GameObject* a2 = GameObject::Create("a2");
  // The two lists run in parallel: the name at a position belongs to the object at the same
  // position.
  refs->names = {"A", "B", "A"};
  refs->monos = {a1->handle(), b->handle(), a2->handle()};

  // Lookup by name indexes entries only as far as it has to. This call indexes entry 0, finds A
  // and stops, so nowfindindex is 1 and the second A has not been noticed yet.
  EXPECT_EQ(refs->Get("A"), a1) << "the scan stops at the first A";
  EXPECT_EQ(refs->nowfindindex, 1);
  EXPECT_EQ(ErrorsContaining("重复了"), 0u);
  // A name that is not there forces the scan through entries 1 and 2. Entry 2 is A again: it is
  // logged and replaces the first, so the same Get("A") that gave a1 above gives a2 from now on.
  EXPECT_EQ(refs->Get("missing"), nullptr);
  EXPECT_EQ(refs->nowfindindex, 3) << "the rest is indexed";
  EXPECT_TRUE(log_.Contains(engine::LogLevel::Error, "Refs的RefGameObject name-->A重复了！"));
  EXPECT_EQ(refs->Get("A"), a2);
  EXPECT_EQ(refs->Get("B"), b);
  EXPECT_EQ(refs->Get("missing"), nullptr);
  EXPECT_EQ(ErrorsContaining("重复了"), 1u) << "each entry is indexed once";

  // Set leaves the index alone: a name already indexed keeps its object.
  GameObject* c = GameObject::Create("c");
  // Position and name now disagree: Get(1) reads the list and sees c, while Get("B") answers from
  // the index built earlier and still gives b.
  refs->Set(1, "B", c);
  EXPECT_EQ(refs->Get(1), c);
  EXPECT_EQ(refs->Get("B"), b);
  // Position 3 is one past the last of three entries, and Set does not grow the lists.
  refs->Set(3, "D", c);
  EXPECT_EQ(refs->Length(), 3) << "out of range: nothing happens";
}

TEST_F(SceneHelpersTest, ReferGameObjectsFromScripts) {
  // Positions count from 0 even in Lua, so 4 is the first one outside. monos may mix objects and
  // components, such as a transform. "z" is looked up once before its object is destroyed, so the
  // last check shows that an entry already indexed does not bring a destroyed object back.
  Run(R"(
    local go = GameObject.New("Refs")
    local r = go:AddComponent(ReferGameObjects)
    assert(r.Length == 0 and r:Get(0) == nil and r:Get("x") == nil)
    local objs = {}
    for i = 1, 4 do objs[i] = GameObject.New("o" .. i) end
    r.names = {"w", "x", "y", "z"}
    r.monos = {objs[1], objs[2], objs[3].transform, objs[4]}
    assert(r.Length == 4)
    assert(r:Get(5) == nil and r:Get(-1) == nil and r:Get(4) == nil, "outside the four")
    assert(r:Get(0) == objs[1] and r:Get(2) == objs[3].transform)
    assert(r:Get("z") == objs[4])
    GameObject.DestroyImmediate(objs[4])
    assert(r:Get("z") == nil, "a destroyed object is not given")
  )");
}

TEST_F(SceneHelpersTest, ScreenAdjustFitsTheLensAndTheCameraToTheScreen) {
  // Fitting the width gives half of 7.2 divided by the aspect: 1080 by 2340 gives 7.2 * 2340 /
  // 1080 / 2 = 7.8, and 1536 by 2048 gives 4.8. Fitting the height gives 12.8 / 2 = 6.4 whatever
  // the screen.
  struct Case {
    int width, height;
    bool adjustwidth;
    float half;
  } cases[] = {{1080, 1920, true, 6.4f},
               {1080, 2340, true, 7.8f},
               {1080, 2340, false, 6.4f},
               {1536, 2048, true, 4.8f}};
  for (const auto& c : cases) {
    engine::Screen::SetResolution(c.width, c.height);
    GameObject* go = GameObject::Create("cam");
    go->SetActive(false);  // both cameras in place before the fitting awakes
    auto* cam = go->AddComponent<engine::Camera>();
    cam->set_orthographic(true);
    auto* vcam = go->AddComponent<engine::VirtualCamera>();
    // The object is still inactive, so the side can be chosen after the component is added and
    // before the fit happens. On an active object the fit would already have run with the default.
    go->AddComponent<ScreenAdjust>()->adjustwidth = c.adjustwidth;
    go->SetActive(true);
    EXPECT_NEAR(vcam->lens().OrthographicSize, c.half, 1e-4) << c.width << "x" << c.height;
    EXPECT_NEAR(cam->orthographicSize(), c.half, 1e-4);
    // The lens stays in charge of the camera.
    cam->set_orthographicSize(1);
    Step(0.02);
    EXPECT_NEAR(cam->orthographicSize(), c.half, 1e-4);
    // Destroyed at once, so that the cameras of one case are gone before the next sets another
    // screen size.
    engine::Object::DestroyImmediate(go);
  }
  // A camera without a virtual one still fits; an empty screen leaves it alone.
  engine::Screen::SetResolution(1080, 1920);
  GameObject* plain = GameObject::Create("plain");
  auto* cam = plain->AddComponent<engine::Camera>();
  // This object is active, so the fit runs while the component is being added, with the width as
  // the side: 7.2 * 1920 / 1080 / 2 = 6.4.
  auto* fit = plain->AddComponent<ScreenAdjust>();
  EXPECT_NEAR(cam->orthographicSize(), 6.4f, 1e-4);
  // It fits when it awakes and when asked: a later change of side or screen waits for adjust().
  engine::Screen::SetResolution(1920, 1080);
  Step(0.02);
  EXPECT_NEAR(cam->orthographicSize(), 6.4f, 1e-4) << "still the portrait fit";
  fit->adjust();
  // Landscape makes the aspect 1.778, so the half height falls to 7.2 / 1.778 / 2 = 2.025. The
  // same number is expected again after adjustwidth changes, until adjust() is called.
  EXPECT_NEAR(cam->orthographicSize(), 7.2f / (1920.0f / 1080.0f) * 0.5f, 1e-4);
  fit->adjustwidth = false;
  Step(0.02);
  EXPECT_NEAR(cam->orthographicSize(), 2.025f, 1e-4);
  fit->adjust();
  EXPECT_NEAR(cam->orthographicSize(), 6.4f, 1e-4) << "devHeight 12.8 top to bottom";
  // The resolution is set through a static call and not on an object of this test, so the portrait
  // size is put back at the end.
  engine::Screen::SetResolution(1080, 1920);
}

TEST_F(SceneHelpersTest, ScriptsSetLensesScrollViewsAndResponses) {
  // The raw string needs the delimiter lua( because the patterns below contain )" themselves.
  // Reading m_Lens gives a copy, so a change counts only once it is assigned back, and the camera
  // then follows without a step. Bad responses raise a Lua error on assignment, hence pcall; the %
  // signs keep find from treating the brackets as pattern characters. At the end the dynamic call
  // passes the raised false to SetActive, which turns off the listener's own object.
  Run(R"lua(
    local go = GameObject.New("cam")
    local cam = go:AddComponent(Camera)
    local vcam = go:AddComponent(VirtualCamera)
    local lens = vcam.m_Lens
    lens.OrthographicSize = 3.5
    assert(vcam.m_Lens.OrthographicSize == 10, "the lens is a value")
    vcam.m_Lens = lens
    assert(cam.orthographicSize == 3.5)

    local view = GameObject.New("view"); view:AddComponent(RectTransform)
    local s = view:AddComponent(ScrollRect)
    assert(s.horizontal and s.vertical and s.content == nil and s.movementType == MovementType.Clamped)
    s.content = view.transform; s.horizontal = false
    assert(s.content == view.transform and not s.horizontal)

    local l = go:AddComponent(GameEventListener)
    l.responseBool = {{target = go, method = "SetActive", mode = "dynamic"}}
    local ok, err = pcall(function() l.response = {{target = go, method = "Explode"}} end)
    assert(not ok and err:find("unknown method GameObject.Explode%(void%)"), err)
    ok, err = pcall(function() l.response = {{target = go, method = "SetActive", mode = "dynamic"}} end)
    assert(not ok and err:find("needs an event that passes a value"), err)
    local e = GameEvent.New()
    l.Event = e
    assert(l.Event == e and #e.eventListeners == 1)
    e:RaiseBool(false)
    assert(not go.activeSelf and #e.eventListeners == 0, "switched off, it left the event")
  )lua");
}

TEST_F(SceneHelpersTest, HorizontalFOVLockShowsTheFixedAngleAcross) {
  // The vertical angle is 2 * atan(tan(60 / 2) / aspect), in degrees. With aspect 0.5 that is 2 *
  // atan(0.5774 / 0.5), about 98.21; with aspect 1 both angles are equal.
  EXPECT_NEAR(HorizontalFOVLock::VerticalFOV(60, 0.5f), 98.21f, 0.01f);
  EXPECT_NEAR(HorizontalFOVLock::VerticalFOV(60, 1), 60, 1e-3);
  // 500 by 1000 is an aspect of 0.5, so the component must reach the same 98.21 as the first
  // direct call above. It does so as soon as it is added, without a step.
  engine::Screen::SetResolution(500, 1000);
  Run(R"(
    local go = GameObject.New("cam")
    local cam = go:AddComponent(Camera)
    local lock = go:AddComponent(HorizontalFOVLock)
    assert(lock.fixedHorizontalFOV == 60)
    assert(math.abs(cam.fieldOfView - 98.21) < 0.01, cam.fieldOfView)
    local show = go:AddComponent(ShowCameraHorizontalFOV)
    show.cam = cam; show.horizontalFOV = 60
    assert(show.cam == cam and show.horizontalFOV == 60 and show.loggedFOV == 0)
  )");
}

TEST_F(SceneHelpersTest, TheColliderButtonTakesHitsOnlyWhereItsCollidersAre) {
  engine::Screen::SetResolution(800, 600);
  // The button's rectangle spans 300 to 500 across and 200 to 400 up, while the collider is a
  // circle of radius 20 around (350, 300). A point at 355 is inside both; one at 450 is inside the
  // rectangle but 100 away from the circle's centre. button, img and clicks stay global for the
  // chunks below.
  Run(R"(
    GameObject.New("EventSystem"):AddComponent(EventSystem)
    local canvas = GameObject.New("Canvas"); canvas:AddComponent(RectTransform)
    canvas:AddComponent(Canvas); canvas:AddComponent(GraphicRaycaster)
    button = GameObject.New("Button"); button:AddComponent(RectTransform)
    button.transform:SetParent(canvas.transform, false)
    button.transform.anchoredPosition = Vector2.New(400, 300)
    button.transform.sizeDelta = Vector2.New(200, 200)
    local area = GameObject.New("Area")
    area.transform.position = Vector3.New(350, 300, 0)
    area:AddComponent(CircleCollider2D).radius = 20
    img = button:AddComponent(Collider2DButtonImage)
    img.areaColliders = {area:GetComponent(CircleCollider2D)}
    assert(#img.areaColliders == 1 and img.isInverse == false)
    clicks = 0
    button:OnPointerClick_Lua(function() clicks = clicks + 1 end)
    assert(img:IsRaycastLocationValid(Vector2.New(355, 300), nil))
    assert(not img:IsRaycastLocationValid(Vector2.New(450, 300), nil))
  )");
  // Down and Up are both injected before the one step, so a complete click is handled within a
  // single frame.
  auto click = [&](Vector2 p) {
    input().InjectPointer(engine::PointerKind::Down, p);
    input().InjectPointer(engine::PointerKind::Up, p);
    Step(0.02);
  };
  click({352, 305});
  click({450, 300});  // inside the rectangle, outside the collider
  Run("assert(clicks == 1, 'clicks ' .. clicks)");
  // The same two clicks change roles: now the point on the collider is refused and the other one
  // counts. The total rises by one again, from 1 to 2.
  Run("img.isInverse = true");
  click({352, 305});
  click({450, 300});
  Run("assert(clicks == 2, 'inverse: clicks ' .. clicks)");
  auto* img = GameObject::Find("Button")->GetComponent<Collider2DButtonImage>();
  // Marking everything dirty and rebuilding by hand makes sure the mesh was really generated; zero
  // vertices then means nothing is drawn, not that nothing was built yet.
  img->SetAllDirty();
  img->Rebuild();
  EXPECT_EQ(img->mesh().currentVertCount(), 0) << "it draws nothing";
}

// A vertical list inside a horizontal pager: list at (0,0) of a pager whose content is wide.
class NestedScrollTest : public SceneHelpersTest {
 protected:
  void SetUp() override {
    // The base SetUp starts the host, so it must come before the first object is created.
    SceneHelpersTest::SetUp();
    engine::Screen::SetResolution(800, 600);
    canvas = GameObject::CreateUI("Canvas");
    canvas->AddComponent<engine::UI::Canvas>();
    // The content is 1600 wider than the view but no taller, while the list below is 1200 taller
    // than its view but no wider. Each view therefore has room to scroll along one axis, and the
    // switches below turn off the other.
    pager = MakeView("Pager", canvas->transform(), {800, 600}, {2400, 600});
    // The pager fills the screen; the list sits in the middle of the pager's content.
    static_cast<engine::RectTransform*>(pager->transform())->set_anchoredPosition({400, 300});
    pager->set_vertical(false);
    list = MakeView("List", pager->content(), {400, 600}, {400, 1800});
    list->set_horizontal(false);
    fix = list->gameObject()->AddComponent<FixedNestScrollRect>();
    Step(0.02);  // Start finds the two views
  }
  // Builds a view with its content as a child and joins the two. The casts rely on CreateUI giving
  // its objects a RectTransform. The returned component belongs to the view object, so it must not
  // be deleted by the caller.
  engine::UI::ScrollRect* MakeView(const char* name, engine::Transform* parent, Vector2 size,
                                   Vector2 contentSize) {
    GameObject* view = GameObject::CreateUI(name, parent);
    auto* rt = static_cast<engine::RectTransform*>(view->transform());
    rt->set_sizeDelta(size);
    GameObject* content = GameObject::CreateUI(std::string(name) + "Content", view->transform());
    static_cast<engine::RectTransform*>(content->transform())->set_sizeDelta(contentSize);
    auto* s = view->AddComponent<engine::UI::ScrollRect>();
    s->set_content(static_cast<engine::RectTransform*>(content->transform()));
    return s;
  }
  // Makes up an event whose position continues from the previous one, so position and delta agree
  // throughout a drag. Drag({}) is an event without movement and serves for the begin and the end.
  engine::UI::PointerEventData Drag(Vector2 delta) {
    engine::UI::PointerEventData e;
    e.delta = delta;
    e.position = last_ + delta;
    last_ = e.position;
    return e;
  }
  GameObject* canvas = nullptr;
  engine::UI::ScrollRect* pager = nullptr;
  engine::UI::ScrollRect* list = nullptr;
  FixedNestScrollRect* fix = nullptr;
  Vector2 last_{400, 300};
};

TEST_F(NestedScrollTest, DragsGoToTheViewThatScrollsTheirWay) {
  // Both views are asserted first: with either one missing, the cases below would have nothing to
  // switch.
  ASSERT_EQ(fix->thisScrollRect(), list);
  ASSERT_EQ(fix->anotherScrollRect(), pager);
  // The direction of the first move decides. From 45 to 135 degrees, up or down, the drag belongs
  // to the list; flatter than that it goes to the pager. (-10, 9.9) is just under 45 degrees and
  // goes to the pager, and no movement at all stays with the list.
  struct Case {
    Vector2 delta;
    bool listEnabled, pagerEnabled;
  } cases[] = {
      {{0, 10}, true, false},   // up
      {{10, 0}, false, true},   // sideways
      {{10, 10}, true, false},  // exactly 45 degrees counts as up or down
      {{-10, 9.9f}, false, true}, {{-3, -3}, true, false},  // 135 degrees: down
      {{0, 0}, true, false},
  };
  for (const auto& c : cases) {
    auto begin = Drag({});
    fix->OnBeginDrag(begin);
    EXPECT_TRUE(fix->thisIsUpAndDown);
    auto e = Drag(c.delta);
    // The view that loses the drag is disabled until OnEndDrag. Checking afterwards that both are
    // enabled also guarantees that the next case starts from the same state.
    fix->OnDrag(e);
    EXPECT_EQ(list->enabled(), c.listEnabled) << c.delta.x << "," << c.delta.y;
    EXPECT_EQ(pager->enabled(), c.pagerEnabled) << c.delta.x << "," << c.delta.y;
    auto end = Drag({});
    fix->OnEndDrag(end);
    EXPECT_TRUE(list->enabled() && pager->enabled()) << "both back after the drag";
  }
}

TEST_F(NestedScrollTest, APointerDragScrollsTheListUpAndThePagerSideways) {
  auto* listContent = list->content();
  auto* pagerContent = pager->content();
  // Unlike the test above, this one goes through the real pointer path, which needs an event
  // system, a raycaster on the canvas and a graphic on each view to hit.
  GameObject::Create("EventSystem")->AddComponent<engine::UI::EventSystem>();
  // Something to hit on both views.
  pager->gameObject()->AddComponent<engine::UI::Image>();
  list->gameObject()->AddComponent<engine::UI::Image>();
  canvas->AddComponent<engine::UI::GraphicRaycaster>();
  // Each injection gets a step of its own, so press, moves and release arrive in separate frames
  // as a real drag would. The four moves go a quarter of the way each and end exactly at the
  // target.
  auto drag = [&](Vector2 from, Vector2 to) {
    input().InjectPointer(engine::PointerKind::Down, from);
    Step(0.02);
    for (int i = 1; i <= 4; ++i) {
      input().InjectPointer(engine::PointerKind::Move, from + (to - from) * (i / 4.0f));
      Step(0.02);
    }
    input().InjectPointer(engine::PointerKind::Up, to);
    Step(0.02);
  };
  drag({400, 200}, {400, 400});  // up: the list content moves up, clamped to its length
  // The pointer travels 200, but the check asks only for more than 100, so it does not depend on
  // how much of the way is used up before the drag begins. The other view must not have moved at
  // all.
  EXPECT_GT(listContent->anchoredPosition().y, 100);
  EXPECT_FLOAT_EQ(pagerContent->anchoredPosition().x, 0);
  const float listY = listContent->anchoredPosition().y;
  drag({500, 300}, {300, 300});  // sideways: the pager moves left
  EXPECT_LT(pagerContent->anchoredPosition().x, -100);
  EXPECT_FLOAT_EQ(listContent->anchoredPosition().y, listY);
  // Dragging far to the right stops where the pager's content meets the view's left edge.
  drag({50, 300}, {750, 300});
  drag({50, 300}, {750, 300});
  engine::Rect content, view;
  // The edges are compared on screen, so the check does not depend on the anchors and pivots of
  // the two rectangles.
  ASSERT_TRUE(engine::UI::ScreenRectOf(pagerContent->gameObject(), &content));
  ASSERT_TRUE(engine::UI::ScreenRectOf(pager->gameObject(), &view));
  EXPECT_NEAR(content.xMin(), view.xMin(), 1e-3);
}

TEST_F(NestedScrollTest, MovingTheListToAnotherPagerFindsTheNewPair) {
  // The new view is a sibling of the pager, so after the move the old pager no longer encloses the
  // list and must not be found again.
  engine::UI::ScrollRect* other =
      MakeView("Other", pager->gameObject()->transform()->parent(), {800, 600}, {800, 2400});
  list->transform()->SetParent(other->content(), false);
  Step(0.02);
  EXPECT_EQ(fix->thisScrollRect(), list);
  EXPECT_EQ(fix->anotherScrollRect(), other);
  // parent() is the list's direct parent, the content, whereas anotherScrollRect() is the view
  // further up that owns it.
  EXPECT_EQ(fix->parent(), other->content());
  // Without a parent, the earlier partner has to be dropped: keeping it would let drags on the
  // list switch a view that no longer encloses it.
  list->transform()->SetParent(nullptr, false);
  Step(0.02);
  EXPECT_EQ(fix->anotherScrollRect(), nullptr) << "no enclosing view at the top";
}

}  // namespace
}  // namespace AppFramework
