/*
 * Maintains the transform hierarchy and converts between local and world space. Each transform
 * stores its local pose, and world values are derived through the parent chain, with the world
 * matrix cached per object. Sibling order lives in a TransformList, either the parent's children
 * or the scene's roots, and each member remembers its index there in slot_. A transform can
 * therefore belong to only one list at a time, and relinking must keep parent_, the list and slot_
 * in step.
 */
#include "platform/engine/core/transform.h"

#include <algorithm>

#include "platform/engine/base/log.h"
#include "platform/engine/core/game_object.h"
#include "platform/engine/core/scene.h"

namespace engine {

// Only the component base and the local pose are copied; parent, children, slot and cached matrix
// are not, so a clone does not share the source's links.
Transform::Transform(const Transform& other)
    : Component(other),
      localPosition_(other.localPosition_),
      localRotation_(other.localRotation_),
      localScale_(other.localScale_) {}

Transform::~Transform() = default;

std::unique_ptr<Component> Transform::Clone() const {
  return std::unique_ptr<Component>(new Transform(*this));
}

// --- TransformList ---

const std::vector<Transform*>& TransformList::None() {
  // One shared empty vector, never destroyed, so references to it stay valid until the process
  // ends.
  static const auto* none = new std::vector<Transform*>();
  return *none;
}

std::vector<Transform*>& TransformList::Storage() {
  // Storage is allocated on the first insertion, so a transform without children pays only for a
  // null pointer.
  if (!items_) items_ = std::make_unique<std::vector<Transform*>>();
  return *items_;
}

void TransformList::push_back(Transform* t) {
  std::vector<Transform*>& items = Storage();
  t->slot_ = static_cast<uint32_t>(items.size());
  items.push_back(t);
}

// Works in constant time by leaving a null hole, so no other member's slot_ has to change. The
// slot check makes removing a transform that is not in this list a no-op.
void TransformList::Remove(Transform* t) {
  if (!items_) return;
  std::vector<Transform*>& items = *items_;
  size_t i = t->slot_;
  if (i >= items.size() || items[i] != t) return;
  if (i + 1 == items.size()) {
    items.pop_back();
    // Popping the last member can expose earlier holes: [A, null, B] without B must shrink to [A],
    // since the final entry is never left null.
    TrimTail();
    return;
  }
  items[i] = nullptr;
  ++holes_;
  // Closing gaps only when holes exceed half the entries spreads the cost over many removals. With
  // 4 entries, 2 holes are kept and a third triggers the squeeze.
  if (holes_ > items.size() / 2) Squeeze();
}

void TransformList::TrimTail() {
  std::vector<Transform*>& items = *items_;
  while (!items.empty() && items.back() == nullptr) {
    items.pop_back();
    --holes_;
  }
}

// Packs members in place and in order; j never overtakes the read position, so no unread entry is
// overwritten. [A, null, B] becomes [A, B] and B's slot_ changes from 2 to 1.
void TransformList::Squeeze() const {
  std::vector<Transform*>& items = *items_;
  size_t j = 0;
  for (Transform* t : items) {
    if (!t) continue;
    t->slot_ = static_cast<uint32_t>(j);
    items[j++] = t;
  }
  items.resize(j);
  holes_ = 0;
}

void TransformList::Insert(size_t index, Transform* t) {
  // Holes must go first: index counts members, and the renumbering loop below dereferences each
  // entry from index on.
  Compact();
  std::vector<Transform*>& items = Storage();
  index = std::min(index, items.size());
  items.insert(items.begin() + static_cast<std::ptrdiff_t>(index), t);
  for (size_t i = index; i < items.size(); ++i) items[i]->slot_ = static_cast<uint32_t>(i);
}

// Swaps one member for another at the same position. The old member's slot_ goes stale, which is
// harmless because lookups also check that the entry matches.
void TransformList::Replace(Transform* member, Transform* with) {
  if (!items_) return;
  std::vector<Transform*>& items = *items_;
  size_t i = member->slot_;
  if (i >= items.size() || items[i] != member) return;
  items[i] = with;
  with->slot_ = static_cast<uint32_t>(i);
}

int TransformList::IndexOf(const Transform* t) const {
  const std::vector<Transform*>& items = this->items();
  size_t i = t->slot_;
  // The slot alone proves nothing, as it may date from another list; the entry must also point
  // back to t.
  return i < items.size() && items[i] == t ? static_cast<int>(i) : -1;
}

// --- Transform ---

TransformList& Transform::siblings() const {
  // A transform without a parent needs a game object with a scene here, since its list is that
  // scene's roots.
  return parent_ ? parent_->children_ : gameObject()->scene_->roots_;
}

// Moves this transform to the end of the new parent's children, or of the scene's roots for null.
// With worldPositionStays the local pose is recomputed to keep the world pose; otherwise the local
// values stay and the object moves with its new parent.
void Transform::SetParent(Transform* newParent, bool worldPositionStays) {
  if (newParent == parent_) return;
  GameObject* go = gameObject();
  if (!go || IsDestroyed() || go->destroying_) return;
  if (newParent) {
    if (newParent->IsDestroyed() || newParent->gameObject()->destroying_) {
      Log::Error("SetParent: the new parent of '" + go->name() + "' is being destroyed");
      return;
    }
    // IsChildOf also accepts the transform itself, so this rejects self-parenting as well as
    // cycles, which would make the parent walks endless.
    if (newParent->IsChildOf(this)) {
      Log::Error("SetParent: '" + newParent->name() + "' is '" + go->name() +
                 "' or one of its descendants");
      return;
    }
  }
  // The world pose depends on the parent chain, so it has to be read before parent_ changes.
  Vector3 worldPosition = position();
  Quaternion worldRotation = rotation();
  Vector3 worldScale = lossyScale();

  // siblings() chooses the list from parent_, so removal must come before the assignment below and
  // push_back after it.
  siblings().Remove(this);
  parent_ = newParent;
  NoteChange();
  // Detaching keeps the object in its current scene, as one of its roots.
  Scene* scene = newParent ? newParent->gameObject()->scene_ : go->scene_;
  siblings().push_back(this);
  if (scene != go->scene_) {
    std::vector<GameObject*> subtree;
    go->CollectSubtree(subtree);
    for (GameObject* g : subtree) g->scene_ = scene;
  }

  if (worldPositionStays) {
    localRotation_ =
        parent_ ? Quaternion::Normalize(Quaternion::Inverse(parent_->rotation()) * worldRotation)
                : worldRotation;
    Vector3 ps = parent_ ? parent_->lossyScale() : Vector3::one();
    // Scale is divided per axis: world 6 under a parent of 2 gives local 3. A parent axis of 0
    // yields 0 instead of an infinity.
    auto div = [](float a, float b) { return b != 0 ? a / b : 0.0f; };
    localScale_ = {div(worldScale.x, ps.x), div(worldScale.y, ps.y), div(worldScale.z, ps.z)};
    set_localPosition(parent_ ? parent_->InverseTransformPoint(worldPosition) : worldPosition);
  }
  go->RefreshHierarchyActive();
}

// Puts this transform where `from` was, with the same parent, sibling position, children and local
// pose, and leaves `from` unlinked. The child list moves whole, so the children's slots stay
// correct and only their parent pointers need updating.
void Transform::TakePlaceOf(Transform& from) {
  localRotation_ = from.localRotation_;
  localScale_ = from.localScale_;
  parent_ = from.parent_;
  children_ = std::move(from.children_);
  from.children_.clear();
  for (Transform* c : children_) c->parent_ = this;
  // Relies on parent_ being set above; for a root, this transform must already have its game
  // object so that the scene's list can be found.
  siblings().Replace(&from, this);
  set_localPosition(from.localPosition());
  from.parent_ = nullptr;
  NoteChange();
}

Transform* Transform::root() const {
  const Transform* t = this;
  while (t->parent_) t = t->parent_;
  return const_cast<Transform*>(t);
}

Transform* Transform::GetChild(int index) const {
  if (index < 0 || index >= childCount()) return nullptr;
  return children_[static_cast<size_t>(index)];
}

// Follows a slash-separated path through direct children, taking the first name match in sibling
// order at each level. It does not backtrack: for "A/B", if the first A has no B, a second A is
// not tried. The result is null when a level has no match.
Transform* Transform::Find(std::string_view path) const {
  const Transform* t = this;
  while (t) {
    size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    const Transform* next = nullptr;
    for (Transform* c : t->children_) {
      if (c->gameObject()->name() == part) {
        next = c;
        break;
      }
    }
    t = next;
    if (slash == std::string_view::npos) break;
    path = path.substr(slash + 1);
  }
  return const_cast<Transform*>(t);
}

// A transform counts as a child of itself.
bool Transform::IsChildOf(const Transform* ancestor) const {
  for (const Transform* t = this; t; t = t->parent_) {
    if (t == ancestor) return true;
  }
  return false;
}

int Transform::GetSiblingIndex() const {
  if (!gameObject()) return 0;
  int i = siblings().IndexOf(this);
  // An unlisted transform reports 0, the same as a first sibling.
  return i < 0 ? 0 : i;
}

// The index applies to the list after removal: moving A to 1 in [A, B, C] first leaves [B, C],
// then gives [B, A, C]. Negative values mean first.
void Transform::SetSiblingIndex(int index) {
  if (!gameObject()) return;
  TransformList& list = siblings();
  if (list.IndexOf(this) < 0) return;
  list.Remove(this);
  list.Insert(static_cast<size_t>(std::max(index, 0)), this);
}

void Transform::SetAsLastSibling() {
  // The size is past the last valid index, and Insert clamps it to the end.
  SetSiblingIndex(static_cast<int>(siblings().size()));
}

void Transform::DetachChildren() {
  while (!children_.empty()) children_.back()->SetParent(nullptr, true);
}

namespace {

// Calls f on each transform from the root down to `t`, in that order (the order a recursive
// composition multiplies in, so results stay bit-identical), without recursion: hierarchies may
// be deeper than the C stack allows.
template <class F>
void FromRootDown(const Transform* t, F&& f) {
  // Chains of up to 64 transforms need no heap allocation; the 65th first copies the inline
  // entries into the vector, which then holds the whole chain.
  constexpr size_t kInline = 64;
  const Transform* inlineChain[kInline];
  std::vector<const Transform*> deep;
  size_t n = 0;
  for (const Transform* p = t; p; p = p->parent()) {
    if (n < kInline) {
      inlineChain[n] = p;
    } else {
      if (deep.empty()) deep.assign(inlineChain, inlineChain + kInline);
      deep.push_back(p);
    }
    ++n;
  }
  const Transform* const* chain = deep.empty() ? inlineChain : deep.data();
  // The chain was gathered from t upwards, so walking it backwards visits the root first.
  for (size_t i = n; i-- > 0;) f(*chain[i]);
}

}  // namespace

glm::mat4 Transform::parentMatrix() const {
  return parent_ ? parent_->localToWorldMatrix() : glm::mat4(1.0f);
}

const Transform::Derived<glm::mat4>& Transform::world() const {
  if (!world_) world_ = std::make_unique<Derived<glm::mat4>>();
  return *world_;
}

glm::mat4 Transform::localToWorldMatrix() const {
  // Calling world() also creates the cache object, so dereferencing world_ is valid here and for
  // the ancestor that ends the loop below.
  if (world().Valid()) return world_->value;
  // Up to the nearest ancestor whose matrix is still valid, then down again keeping each level's
  // (the same products as composing from the root): a frame's reads cost one step per object,
  // however deep the hierarchy.
  std::vector<const Transform*> chain;
  const Transform* t = this;
  for (; t && !t->world().Valid(); t = t->parent_) chain.push_back(t);
  glm::mat4 m = t ? t->world_->value : glm::mat4(1.0f);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const Transform& x = **it;
    m = x.world().Set(m * TRS(x.localPosition(), x.localRotation_, x.localScale_));
  }
  return m;
}

glm::mat4 Transform::worldToLocalMatrix() const {
  return glm::inverse(localToWorldMatrix());
}

Vector3 Transform::position() const {
  // Uses the parent's matrix only, so reading a position does not build this transform's own
  // matrix.
  return parent_ ? parent_->TransformPoint(localPosition()) : localPosition();
}

void Transform::set_position(Vector3 p) {
  set_localPosition(parent_ ? parent_->InverseTransformPoint(p) : p);
}

// Multiplies the stored quaternions instead of extracting a rotation from the matrix, so scale
// cannot distort it. The first flag starts from the root's own value.
Quaternion Transform::rotation() const {
  if (!parent_) return localRotation_;
  bool first = true;
  Quaternion q;
  FromRootDown(this, [&](const Transform& t) {
    q = first ? t.localRotation_ : q * t.localRotation_;
    first = false;
  });
  return q;
}

void Transform::set_rotation(Quaternion q) {
  q = Quaternion::Normalize(q);
  // Removes the parent's world rotation, so composing parent and local again gives q.
  localRotation_ =
      parent_ ? Quaternion::Normalize(Quaternion::Inverse(parent_->rotation()) * q) : q;
  NoteChange();
}

// Multiplies scales per axis and ignores rotations: (2, 1, 1) over (3, 1, 1) gives (6, 1, 1).
// Under rotated, unevenly scaled parents this is only an approximation of the true shape.
Vector3 Transform::lossyScale() const {
  if (!parent_) return localScale_;
  bool first = true;
  Vector3 s;
  FromRootDown(this, [&](const Transform& t) {
    s = first ? t.localScale_ : Vector3::Scale(s, t.localScale_);
    first = false;
  });
  return s;
}

void Transform::SetPositionAndRotation(Vector3 p, Quaternion q) {
  set_rotation(q);
  set_position(p);
}

Vector3 Transform::TransformPoint(Vector3 p) const {
  // A w of 1 applies translation; TransformVector passes 0, keeping rotation and scale but not the
  // offset.
  return FromGlm(glm::vec3(localToWorldMatrix() * glm::vec4(ToGlm(p), 1.0f)));
}

Vector3 Transform::InverseTransformPoint(Vector3 p) const {
  return FromGlm(glm::vec3(worldToLocalMatrix() * glm::vec4(ToGlm(p), 1.0f)));
}

Vector3 Transform::InverseTransformDirection(Vector3 d) const {
  // Rotation alone is undone, so scale does not affect the direction's length.
  return Quaternion::Inverse(rotation()) * d;
}

Vector3 Transform::TransformVector(Vector3 v) const {
  return FromGlm(glm::vec3(localToWorldMatrix() * glm::vec4(ToGlm(v), 0.0f)));
}

Vector3 Transform::InverseTransformVector(Vector3 v) const {
  return FromGlm(glm::vec3(worldToLocalMatrix() * glm::vec4(ToGlm(v), 0.0f)));
}

void Transform::Translate(Vector3 translation, Space relativeTo) {
  set_position(position() +
               (relativeTo == Space::Self ? TransformDirection(translation) : translation));
}

void Transform::Rotate(Vector3 eulers, Space relativeTo) {
  Quaternion r = Quaternion::Euler(eulers);
  if (relativeTo == Space::Self) {
    // Multiplying on the right turns about the object's own axes; the world branch multiplies on
    // the left.
    set_localRotation(localRotation_ * r);
  } else {
    set_rotation(r * rotation());
  }
}

void Transform::LookAt(Vector3 worldPosition, Vector3 worldUp) {
  Vector3 d = worldPosition - position();
  // When the target is at this position there is no direction to face, so the rotation is kept.
  if (d.sqrMagnitude() > 0) set_rotation(Quaternion::LookRotation(d, worldUp));
}

}  // namespace engine
