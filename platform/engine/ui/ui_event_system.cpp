/*
 * Carries a pointer change from the screen to handlers on scene objects. The current EventSystem
 * takes each change in Process, raycasts it through the registered raycasters, sorts the hits and
 * updates the pointer's PointerEventData, whose handles link a press to its later drag, release
 * and click. GetEventHandler picks the receiving object and Execute calls its handlers, which may
 * change the scene, so objects are kept as handles and resolved again. Static initialisation also
 * hands WarnUnheardPress to the input system.
 */
#include "platform/engine/ui/ui_event_system.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <set>
#include <string>
#include <utility>

#include "platform/engine/base/log.h"
#include "platform/engine/core/time.h"
#include "platform/engine/core/transform.h"
#include "platform/engine/graphics/camera.h"
#include "platform/engine/physics/physics2d.h"
#include "platform/engine/physics/physics3d.h"
#include "platform/engine/ui/ui_canvas.h"
#include "platform/engine/ui/ui_graphic.h"

namespace engine {
namespace UI {

namespace {
std::vector<BaseRaycaster*>& Raycasters() {
  static std::vector<BaseRaycaster*> list;
  return list;
}
EventSystem*& Current() {
  static EventSystem* current = nullptr;
  return current;
}
// Enabled event systems in the order they were enabled: when the current one goes (its scene
// unloaded after the next scene's objects were enabled), the next one takes over.
std::vector<EventSystem*>& Enabled() {
  static auto* enabled = new std::vector<EventSystem*>();
  return *enabled;
}
void Retire(EventSystem* system) {
  // Erased first, so the successor cannot be the one leaving. With A and B enabled in that order,
  // B takes over when A goes, while A stays current when B goes.
  std::erase(Enabled(), system);
  if (Current() == system) Current() = Enabled().empty() ? nullptr : Enabled().front();
}
constexpr float kDoubleClickTime = 0.3f;
}  // namespace

// ---- raycasters ----------------------------------------------------------------------------

BaseRaycaster::~BaseRaycaster() {
  std::erase(Raycasters(), this);
}
const std::vector<BaseRaycaster*>& BaseRaycaster::Enabled() {
  return Raycasters();
}
void BaseRaycaster::OnEnable() {
  // Registered twice, a raycaster would report each of its hits twice.
  if (std::find(Raycasters().begin(), Raycasters().end(), this) == Raycasters().end())
    Raycasters().push_back(this);
}
void BaseRaycaster::OnDisable() {
  std::erase(Raycasters(), this);
}

namespace {
// Walks the canvas's tree in draw order; nested canvases with their own raycaster are theirs.
void WalkGraphics(const GameObject* go, const GraphicRaycaster* owner, bool root, Vector2 p,
                  int order, int& depth, std::vector<RaycastResult>& out) {
  if (!go->activeInHierarchy()) return;
  // One type test per component, the transform skipped: a pointer press walks every object of
  // the canvas, and failed casts were most of its cost.
  Canvas* canvas = nullptr;
  Graphic* inline_[4];
  std::vector<Graphic*> more;
  size_t count = 0;
  const Component* transform = go->transform();
  for (const auto& c : go->components()) {
    if (c.get() == transform || c->IsDestroyed()) continue;
    if (auto* g = dynamic_cast<Graphic*>(c.get())) {
      if (count < std::size(inline_))
        inline_[count] = g;
      else
        more.push_back(g);
      ++count;
    } else if (!canvas) {
      canvas = dynamic_cast<Canvas*>(c.get());
    }
  }
  if (canvas && canvas->isActiveAndEnabled()) {
    if (!root) {
      // Those graphics are walked when r casts its own ray; continuing here would report them
      // twice.
      auto* r = go->GetComponent<GraphicRaycaster>();
      if (r && r != owner && r->isActiveAndEnabled()) return;
    }
    order = canvas->sortingOrder();  // a nested canvas sorts at its own order only if it overrides
  }
  for (size_t i = 0; i < count; ++i) {
    Graphic* g = i < std::size(inline_) ? inline_[i] : more[i - std::size(inline_)];
    if (!g->isActiveAndEnabled()) continue;
    // Counted before the target and rect tests, and by reference across the whole walk, so depth
    // follows draw order: if the second of three graphics is no target, the hits carry 1 and 3.
    ++depth;
    if (!g->raycastTarget()) continue;
    Rect r;
    if (!g->GetScreenRect(&r)) continue;
    if (p.x < r.xMin() || p.x > r.xMax() || p.y < r.yMin() || p.y > r.yMax()) continue;
    if (!g->IsRaycastLocationValid(p, nullptr)) continue;
    out.push_back({go->handle(), order, depth, 0, false});
  }
  // Children follow their parent's own graphics and later siblings follow earlier ones, so greater
  // depth means nearer the top.
  Transform* t = go->transform();
  for (int i = 0; i < t->childCount(); ++i)
    WalkGraphics(t->GetChild(i)->gameObject(), owner, false, p, order, depth, out);
}
}  // namespace

void GraphicRaycaster::Raycast(Vector2 p, std::vector<RaycastResult>& out) {
  auto* canvas = GetComponent<Canvas>();
  if (!canvas || !canvas->isActiveAndEnabled()) return;
  int depth = 0;
  // out may already hold other raycasters' hits, and only those added from here on are reversed.
  const size_t first = out.size();
  WalkGraphics(gameObject(), this, true, p, canvas->sortingOrder(), depth, out);
  // Drawn last is hit first: deepest first, which is the order RaycastAll sorts into (each
  // graphic's depth is its own, so this changes no tie).
  std::reverse(out.begin() + static_cast<std::ptrdiff_t>(first), out.end());
}

void PhysicsRaycaster::Raycast(Vector2 p, std::vector<RaycastResult>& out) {
  auto* camera = GetComponent<Camera>();
  if (!camera || !camera->isActiveAndEnabled()) return;
  const Ray ray = camera->ScreenPointToRay({p.x, p.y, 0});
  const int mask = eventMask & camera->cullingMask();
  // A ray parallel to the plane z = 0 would divide by zero or nearly so. From z = -10 with
  // direction z 1, t is 10; a negative t puts the plane behind the ray's origin.
  if (std::fabs(ray.direction.z) > 1e-6f) {
    const float t = -ray.origin.z / ray.direction.z;
    if (t >= 0) {
      const Vector3 onPlane = ray.GetPoint(t);
      for (Collider2D* c : Physics2D::OverlapPointAll({onPlane.x, onPlane.y}, mask))
        out.push_back({c->gameObject()->handle(), 0, 0, t, true});
    }
  }
  for (const PhysicsRaycastHit& h :
       Physics::RaycastAll(ray.origin, ray.direction, camera->farClipPlane(), mask))
    if (Collider* c = h.collider())
      out.push_back({c->gameObject()->handle(), 0, 0, h.distance, true});
}

// ---- event system --------------------------------------------------------------------------

EventSystem::~EventSystem() {
  Retire(this);
}

EventSystem* EventSystem::current() {
  return Current();
}

void EventSystem::OnEnable() {
  Enabled().push_back(this);
  // The first system enabled stays current; later ones wait in the list until Retire promotes
  // them.
  if (!Current()) Current() = this;
  if (auto* input = InputSystem::Current()) {
    listener_ = input->AddAppliedListener([this] {
      // Several enabled systems may each have a listener; without this test every one of them
      // would process the same input.
      if (Current() != this) return;
      auto* in = InputSystem::Current();
      const std::vector<PointerInput> events = in->pointerEvents();
      for (const PointerInput& e : events) Process(e);
    });
  }
}

void EventSystem::OnDisable() {
  if (Engine* e = Engine::Current())
    if (auto* input = e->FindSubsystem<InputSystem>()) input->RemoveAppliedListener(listener_);
  listener_ = 0;
  Retire(this);
}

std::vector<RaycastResult> EventSystem::RaycastAll(Vector2 p) {
  std::vector<RaycastResult> hits;
  const std::vector<BaseRaycaster*> raycasters = Raycasters();
  for (BaseRaycaster* r : raycasters)
    if (r->isActiveAndEnabled()) r->Raycast(p, hits);
  const auto before = [](const RaycastResult& a, const RaycastResult& b) {
    // UI precedes world hits whatever their distance. Within UI, order 1 depth 2 beats order 0
    // depth 7, as depth is compared only on equal orders.
    if (a.world != b.world) return !a.world;
    if (a.world) return a.distance < b.distance;
    if (a.sortingOrder != b.sortingOrder) return a.sortingOrder > b.sortingOrder;
    return a.depth > b.depth;
  };
  // GraphicRaycaster already hands over its hits deepest first, so a single canvas can often skip
  // the sort; the stable sort keeps raycaster order on ties.
  if (!std::is_sorted(hits.begin(), hits.end(), before))
    std::stable_sort(hits.begin(), hits.end(), before);
  return hits;
}

std::shared_ptr<PointerEventData> EventSystem::PointerData(int pointerId) const {
  auto it = pointers_.find(pointerId);
  return it == pointers_.end() ? nullptr : it->second;
}

bool EventSystem::IsPointerOverGameObject(int pointerId) const {
  auto d = PointerData(pointerId);
  return d && d->pointerEnter();
}

// Moving from C in A/B/C to D in A/D makes B and C exit and D enter; A is on both chains and hears
// nothing.
void EventSystem::HandleEnterExit(PointerEventData& data, GameObject* target) {
  // Objects from the target up; those already hovered stay, the others enter; hovered objects
  // no longer on the chain exit (deepest first).
  std::vector<ObjectHandle> chain;
  for (Transform* t = target ? target->transform() : nullptr; t; t = t->parent())
    chain.push_back(t->gameObject()->handle());
  // A copy, since both loops change data.hovered and handlers run in between.
  const std::vector<ObjectHandle> old = data.hovered;
  data.pointerEnterHandle = target ? target->handle() : ObjectHandle{};
  for (ObjectHandle h : old) {
    if (std::find(chain.begin(), chain.end(), h) != chain.end()) continue;
    // Dropped before the event, so an object that no longer resolves, and gets no call, leaves the
    // list too.
    std::erase(data.hovered, h);
    Execute<IPointerExitHandler>(Object::ResolveAs<GameObject>(h),
                                 [&](IPointerExitHandler& x) { x.OnPointerExit(data); });
  }
  // The chain runs from target to root, so walking it backwards lets parents enter before their
  // children.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (std::find(old.begin(), old.end(), *it) != old.end()) continue;
    data.hovered.push_back(*it);
    Execute<IPointerEnterHandler>(Object::ResolveAs<GameObject>(*it),
                                  [&](IPointerEnterHandler& x) { x.OnPointerEnter(data); });
  }
}

namespace {

// The drop handler under the pointer, looking through the dragged object itself (a tile dragged
// under the finger covers the cell it is dropped on).
GameObject* DropTarget(const std::vector<RaycastResult>& hits, GameObject* dragged) {
  // The first hit outside the dragged object decides: if nothing at or above it handles drops, the
  // answer is null, even when a handler lies behind it.
  for (const RaycastResult& r : hits) {
    GameObject* hit = Object::ResolveAs<GameObject>(r.gameObject);
    if (!hit) continue;
    bool inDragged = false;
    for (Transform* t = hit->transform(); t && dragged && !inDragged; t = t->parent())
      inDragged = t->gameObject() == dragged;
    if (inDragged) continue;
    return GetEventHandler<IDropHandler>(hit);
  }
  return nullptr;
}

}  // namespace

void EventSystem::Process(const PointerInput& input) {
  auto& slot = pointers_[input.id];
  if (!slot) {
    slot = std::make_shared<PointerEventData>();
    slot->pointerId = input.id;
    // Makes the first delta zero instead of a jump from the origin.
    slot->position = input.position;
  }
  std::shared_ptr<PointerEventData> keep = slot;  // callbacks may disable the event system
  PointerEventData& d = *keep;
  d.delta = input.position - d.position;
  d.position = input.position;
  const std::vector<RaycastResult> hits = RaycastAll(input.position);
  GameObject* hit = hits.empty() ? nullptr : Object::ResolveAs<GameObject>(hits.front().gameObject);
  d.currentHitHandle = hit ? hit->handle() : ObjectHandle{};

  if (input.kind == PointerKind::Down) {
    // Hover is updated first, so a touch that starts on an object delivers enter before down.
    HandleEnterExit(d, hit);
    d.eligibleForClick = true;
    d.delta = {};
    d.dragging = false;
    d.pressPosition = d.position;
    GameObject* press = GetEventHandler<IPointerDownHandler>(hit);
    if (press) {
      Execute<IPointerDownHandler>(press, [&](IPointerDownHandler& x) { x.OnPointerDown(d); });
    } else {
      // Without a down handler the click handler is remembered, as the release compares against
      // this handle.
      press = GetEventHandler<IPointerClickHandler>(hit);
    }
    const float now = Time::unscaledTime();
    if (press && press == d.pointerPress() && now - d.clickTime < kDoubleClickTime)
      ++d.clickCount;
    else
      d.clickCount = 1;
    d.clickTime = now;
    d.pointerPressHandle = press ? press->handle() : ObjectHandle{};
    d.rawPointerPressHandle = hit ? hit->handle() : ObjectHandle{};
    GameObject* drag = GetEventHandler<IDragHandler>(hit);
    d.pointerDragHandle = drag ? drag->handle() : ObjectHandle{};
    return;
  }

  HandleEnterExit(d, hit);
  const bool pressed = !d.rawPointerPressHandle.IsNull() || !d.pointerPressHandle.IsNull() ||
                       !d.pointerDragHandle.IsNull();
  if (GameObject* drag = d.pointerDrag(); drag && pressed) {
    // Squares are compared, which spares a root: at threshold 10 a move of (6, 8) gives 36 + 64 =
    // 100 and starts the drag. Distance counts from the press position, not from the last event.
    if (!d.dragging &&
        (!d.useDragThreshold || (d.position - d.pressPosition).sqrMagnitude() >=
                                    static_cast<float>(pixelDragThreshold * pixelDragThreshold))) {
      d.dragging = true;
      d.eligibleForClick = false;
      if (GameObject* begin = GetEventHandler<IBeginDragHandler>(drag))
        Execute<IBeginDragHandler>(begin, [&](IBeginDragHandler& x) { x.OnBeginDrag(d); });
    }
    // Resolved again because OnBeginDrag may have destroyed the object. The event that starts a
    // drag can also deliver its first OnDrag.
    if (d.dragging && d.IsPointerMoving() && (drag = d.pointerDrag()))
      Execute<IDragHandler>(drag, [&](IDragHandler& x) { x.OnDrag(d); });
  }

  if (input.kind != PointerKind::Up) return;
  // Goes to the object pressed, wherever the pointer is now, which lets a Button clear down_ after
  // the pointer has left it.
  if (GameObject* press = d.pointerPress())
    Execute<IPointerUpHandler>(press, [&](IPointerUpHandler& x) { x.OnPointerUp(d); });
  // Looked up from the release hit: pressing a button's label and releasing on its background both
  // lead to the button, while a release elsewhere leads to another object or null, and no click.
  GameObject* clickHandler = GetEventHandler<IPointerClickHandler>(hit);
  if (d.eligibleForClick && clickHandler && clickHandler == d.pointerPress())
    Execute<IPointerClickHandler>(clickHandler,
                                  [&](IPointerClickHandler& x) { x.OnPointerClick(d); });
  if (d.dragging)
    if (GameObject* target = DropTarget(hits, d.pointerDrag()))
      Execute<IDropHandler>(target, [&](IDropHandler& x) { x.OnDrop(d); });
  if (d.dragging)
    if (GameObject* drag = d.pointerDrag())
      if (GameObject* end = GetEventHandler<IEndDragHandler>(drag))
        Execute<IEndDragHandler>(end, [&](IEndDragHandler& x) { x.OnEndDrag(d); });
  // Reset only after the handlers above, which can read the press and drag handles from d.
  d.eligibleForClick = false;
  d.dragging = false;
  d.pointerPressHandle = d.rawPointerPressHandle = d.pointerDragHandle = {};
  // A lifted finger leaves everything it hovered; the mouse keeps hovering.
  if (input.id >= 0) HandleEnterExit(d, nullptr);
}

void WarnUnheardPress(Vector2 p) {
  Canvas* over = nullptr;
  for (Canvas* c : Canvas::Enabled()) {
    if (!c->drawsOnItsOwn()) continue;
    Rect r;
    const bool holds = c->renderMode() == RenderMode::ScreenSpaceOverlay ||
                       (ScreenRectOf(c->gameObject(), &r) && r.Contains(p));
    // On equal orders the canvas enabled later wins.
    if (holds && (!over || c->sortingOrder() >= over->sortingOrder())) over = c;
  }
  if (!over) return;
  static bool warnedNoSystem = false;
  static auto* warnedCanvases = new std::set<uint64_t>();
  const std::string at = "UI: a pointer press at (" + std::to_string(static_cast<int>(p.x)) + ", " +
                         std::to_string(static_cast<int>(p.y)) + ") is over the canvas '" +
                         over->gameObject()->name() + "'";
  if (!EventSystem::current()) {
    // exchange returns the former value while setting the flag: the first press warns, later ones
    // return. The flag covers the whole run, unlike the per-canvas set.
    if (std::exchange(warnedNoSystem, true)) return;
    Log::Warning(at +
                 ", but the scene has no EventSystem: no UI receives pointer events; add an "
                 "object with an EventSystem");
    return;
  }
  auto* raycaster = over->GetComponent<GraphicRaycaster>();
  if (raycaster && raycaster->isActiveAndEnabled()) return;
  const ObjectHandle h = over->handle();
  if (!warnedCanvases->insert(uint64_t{h.slot} << 32 | h.generation).second) return;
  Log::Warning(at +
               ", which has no GraphicRaycaster: its graphics receive no pointer events; "
               "add a GraphicRaycaster beside the Canvas");
}

namespace {
// The input system, a floor below, tells of presses through this.
[[maybe_unused]] const bool kWatchingPresses =
    (InputSystem::SetPressWatcher(&WarnUnheardPress), true);
}  // namespace

}  // namespace UI
}  // namespace engine
