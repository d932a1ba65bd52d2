// Transforms and RectTransforms: hierarchy edits, space conversions, UI rectangles, and the
// deep copy made by Instantiate.
#include <gtest/gtest.h>

#include "platform/engine/base/log.h"
#include "platform/engine/core/engine.h"
#include "platform/engine/core/game_object.h"
#include "platform/engine/core/rect_transform.h"
#include "platform/engine/core/transform.h"
#include "tests/engine/core_test_support.h"
#include "tests/engine/math_expect.h"

namespace {

using engine::Engine;
using engine::GameObject;
using engine::Quaternion;
using engine::RectTransform;
using engine::Transform;
using engine::Vector2;
using engine::Vector3;

using engine::ExpectNear;

// Checks the scene hierarchy: parenting, sibling order, conversions between local and world space,
// rectangles derived from anchors, and copies of whole trees. Tests create an Engine before any
// object, build a small tree, change it and compare positions, indices or child names with values
// worked out by hand. Child order is checked as the names joined without a separator. Two tests go
// 50000 levels deep, where a walk that recursed once per level would exhaust the stack, and read
// values between changes so that a stale one would show.
std::string ChildNames(const Transform* t) {
  std::string out;
  for (Transform* c : t->children()) out += c->name();
  return out;
}

TEST(Transform, SetParentKeepsWorldOrLocalValues) {
  // Parent at (10,0,0), turned 90 degrees about Y (x,y,z -> z,y,-x), scaled by 2.
  struct Case {
    // With the world position kept, (1,2,3) minus the parent's (10,0,0) is (-9,2,3); undoing the
    // turn gives (-3,2,-9) and halving gives (-1.5,1,-4.5). With local values kept, (1,2,3)
    // doubles to (2,4,6), turns into (6,4,-2) and moves to (16,4,-2).
    bool worldPositionStays;
    Vector3 localPosition, position, localEuler, localScale;
  };
  const Case cases[] = {
      {true, {-1.5f, 1, -4.5f}, {1, 2, 3}, {0, 270, 0}, {0.5f, 0.5f, 0.5f}},
      {false, {1, 2, 3}, {16, 4, -2}, {0, 0, 0}, {1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.worldPositionStays ? "world position stays" : "local values stay");
    // A new engine for each case, so no object of the previous one remains in the scene.
    Engine e;
    Transform* parent = GameObject::Create("p")->transform();
    parent->set_position({10, 0, 0});
    parent->set_rotation(Quaternion::Euler(0, 90, 0));
    parent->set_localScale({2, 2, 2});
    Transform* child = GameObject::Create("c")->transform();
    child->set_position({1, 2, 3});
    child->SetParent(parent, c.worldPositionStays);
    EXPECT_EQ(child->parent(), parent);
    ExpectNear(child->localPosition(), c.localPosition);
    ExpectNear(child->position(), c.position);
    ExpectNear(child->localEulerAngles(), c.localEuler, 1e-2f);
    ExpectNear(child->localScale(), c.localScale);
    // And back to the root, keeping the world placement.
    Vector3 world = child->position();
    // Without the second argument, SetParent keeps the world placement.
    child->SetParent(nullptr);
    ExpectNear(child->position(), world);
    // Local scale 0.5 under the parent's 2 is 1 in the world; an untouched local scale of 1 is 2.
    // Leaving the parent must preserve either result.
    ExpectNear(child->lossyScale(), c.worldPositionStays ? Vector3::one() : Vector3(2, 2, 2));
  }
}

TEST(Transform, RefusesToParentUnderItsOwnDescendant) {
  Engine e;
  engine::ScopedLogCapture log;
  Transform* a = GameObject::Create("a")->transform();
  Transform* b = GameObject::Create("b", a)->transform();
  // Accepting this would close a loop, and a walk up the parents would never reach a root. The
  // call is refused, leaving both links as they were.
  a->SetParent(b);
  EXPECT_EQ(a->parent(), nullptr);
  EXPECT_EQ(b->parent(), a);
  // Being its own parent is the shortest such loop and is refused too.
  a->SetParent(a);
  EXPECT_EQ(a->parent(), nullptr);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "SetParent"));
}

TEST(Transform, PointDirectionVectorRoundTrips) {
  Engine e;
  Transform* root = GameObject::Create("root")->transform();
  root->set_localPosition({3, -2, 5});
  root->set_localRotation(Quaternion::Euler(20, 45, 10));
  // An uneven scale above a rotated child skews the child's space, which a simple product of
  // rotation and scale could not undo.
  root->set_localScale({2, 3, 0.5f});
  Transform* leaf = GameObject::Create("leaf", root)->transform();
  leaf->set_localPosition({1, 1, 1});
  leaf->set_localRotation(Quaternion::Euler(0, -30, 60));
  leaf->set_localScale({1.5f, 1.5f, 1.5f});

  for (Vector3 p : {Vector3(0, 0, 0), Vector3(1, 2, 3), Vector3(-7, 0.25f, 9)}) {
    SCOPED_TRACE(testing::Message() << p.x << "," << p.y << "," << p.z);
    // The three pairs differ in what they apply: points take position, rotation and scale, vectors
    // drop the position, and directions only rotate, which is why the length check below is made
    // for directions alone.
    ExpectNear(leaf->InverseTransformPoint(leaf->TransformPoint(p)), p, 1e-3f);
    ExpectNear(leaf->InverseTransformDirection(leaf->TransformDirection(p)), p, 1e-3f);
    ExpectNear(leaf->InverseTransformVector(leaf->TransformVector(p)), p, 1e-3f);
    EXPECT_NEAR(leaf->TransformDirection(p).magnitude(), p.magnitude(), 1e-3f);
  }
  ExpectNear(leaf->TransformPoint(Vector3::zero()), leaf->position());
  // One local unit along x is two world units, because the root's x scale is 2.
  ExpectNear(root->TransformPoint({1, 0, 0}), root->position() + root->right() * 2.0f);
  ExpectNear(leaf->forward(), leaf->rotation() * Vector3::forward());
  // Setting the world position / rotation lands exactly there, whatever the parents.
  leaf->set_position({4, 4, 4});
  leaf->set_rotation(Quaternion::Euler(10, 20, 30));
  ExpectNear(leaf->position(), {4, 4, 4}, 1e-3f);
  EXPECT_TRUE(leaf->rotation() == Quaternion::Euler(10, 20, 30));
}

TEST(Transform, SiblingOrderAndFind) {
  Engine e;
  Transform* p = GameObject::Create("p")->transform();
  Transform* a = GameObject::Create("a", p)->transform();
  GameObject::Create("b", p);
  Transform* c = GameObject::Create("c", p)->transform();
  // The grandchild is there to tell a path lookup from a plain one.
  GameObject::Create("x", a);
  EXPECT_EQ(ChildNames(p), "abc");
  c->SetAsFirstSibling();
  EXPECT_EQ(ChildNames(p), "cab");
  EXPECT_EQ(c->GetSiblingIndex(), 0);
  // An index past the end is limited to the last place.
  c->SetSiblingIndex(99);
  EXPECT_EQ(ChildNames(p), "abc");
  // The index is the place in the resulting order: taking "a" out leaves "bc", and putting it at 1
  // gives "bac".
  a->SetSiblingIndex(1);
  EXPECT_EQ(ChildNames(p), "bac");
  EXPECT_EQ(p->GetChild(1), a);
  // An index out of range gives null.
  EXPECT_EQ(p->GetChild(3), nullptr);
  EXPECT_EQ(p->Find("a/x")->name(), "x");
  EXPECT_EQ(p->Find("x"), nullptr) << "a plain name looks at direct children only";
  EXPECT_EQ(p->Find("a/y"), nullptr);
  a->gameObject()->SetActive(false);
  EXPECT_NE(p->Find("a/x"), nullptr) << "inactive children are found too";
  // Roots are ordered by their scene.
  Transform* r2 = GameObject::Create("r2")->transform();
  // "p" was the first root, so the new one comes second; objects with a parent are not counted.
  EXPECT_EQ(r2->GetSiblingIndex(), 1);
  r2->SetAsFirstSibling();
  EXPECT_EQ(e.activeScene()->GetRootGameObjects()[0], r2->gameObject());
}

// Removal leaves holes that later reads must never see; order and indices stay exact.
TEST(Transform, OrderAndIndicesSurviveRemovalsInAnyOrder) {
  Engine e;
  Transform* p = GameObject::Create("p")->transform();
  std::vector<GameObject*> kids;
  for (char c = 'a'; c <= 'j'; ++c) {
    kids.push_back(GameObject::Create(std::string(1, c)));
    kids.back()->transform()->SetParent(p, false);
  }
  // The vector keeps pointers to destroyed objects as well, so only letters still alive may be
  // asked for.
  auto kid = [&](char c) { return kids[static_cast<size_t>(c - 'a')]; };
  GameObject::DestroyImmediate(kid('b'));
  GameObject::DestroyImmediate(kid('d'));
  // This one is not destroyed but becomes a root, which is why "j" follows "p" in the list of
  // roots at the end.
  kid('j')->transform()->SetParent(nullptr, false);  // the last one leaves
  // Only "a" and "c" are left before it, so its index falls from 4 to 2.
  EXPECT_EQ(kid('e')->transform()->GetSiblingIndex(), 2);
  EXPECT_EQ(ChildNames(p), "acefghi");
  GameObject::DestroyImmediate(kid('a'));
  GameObject::DestroyImmediate(kid('f'));
  GameObject::DestroyImmediate(kid('g'));
  // Seven of the ten children have gone by now; "c", "e" and "i" remain.
  GameObject::DestroyImmediate(kid('h'));  // holes now outnumber the members
  EXPECT_EQ(p->childCount(), 3);
  EXPECT_EQ(p->GetChild(2)->name(), "i");
  // Reordering while the list has gaps: "cei" becomes "ice", and removing "c" then leaves "ie".
  kid('i')->transform()->SetSiblingIndex(0);
  GameObject::DestroyImmediate(kid('c'));
  EXPECT_EQ(ChildNames(p), "ie");
  EXPECT_EQ(kid('e')->transform()->GetSiblingIndex(), 1);
  EXPECT_EQ(p->Find("e"), kid('e')->transform());
  EXPECT_EQ(p->Find("c"), nullptr);

  // Roots: the same list type.
  std::vector<GameObject*> roots;
  for (int i = 0; i < 6; ++i) roots.push_back(GameObject::Create("r" + std::to_string(i)));
  for (int i : {1, 3, 4}) GameObject::DestroyImmediate(roots[static_cast<size_t>(i)]);
  std::string names;
  for (GameObject* g : e.activeScene()->GetRootGameObjects()) names += g->name() + " ";
  EXPECT_EQ(names, "p j r0 r2 r5 ");
  // The roots left are p, j, r0, r2 and r5, so the last has index 4.
  EXPECT_EQ(roots[5]->transform()->GetSiblingIndex(), 4);
  EXPECT_EQ(e.activeScene()->rootCount(), 5);
}

TEST(RectTransform, RectFromAnchorsPivotAndParent) {
  Engine e;
  auto* canvas = GameObject::CreateUI("Canvas")->GetComponent<RectTransform>();
  ASSERT_NE(canvas, nullptr);
  canvas->set_sizeDelta({800, 600});
  // The rectangle is relative to the pivot, so the default pivot in the centre puts its corner at
  // minus half the size.
  EXPECT_EQ(canvas->rect(), engine::Rect(-400, -300, 800, 600)) << "root: sizeDelta is the size";

  struct Case {
    const char* name;
    // The size is the anchors' span of the parent plus sizeDelta, and the position is measured
    // from the anchor point. For "stretched with margins" the width is 800 - 20 = 780, and the x
    // position is the parent's left edge -400 plus 10, so -390.
    Vector2 anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta;
    engine::Rect rect;
    Vector3 localPosition;
  };
  const Case cases[] = {
      {"centred",
       {.5f, .5f},
       {.5f, .5f},
       {.5f, .5f},
       {10, 20},
       {100, 50},
       {-50, -25, 100, 50},
       {10, 20, 0}},
      {"stretched with margins",
       {0, 0},
       {1, 1},
       {0, 0},
       {10, 10},
       {-20, -20},
       {0, 0, 780, 580},
       {-390, -290, 0}},
      {"top-left corner",
       {0, 1},
       {0, 1},
       {0, 1},
       {10, -10},
       {100, 50},
       {0, -50, 100, 50},
       {-390, 290, 0}},
      {"stretched horizontally",
       {0, .5f},
       {1, .5f},
       {.5f, .5f},
       {0, 0},
       {-100, 40},
       {-350, -20, 700, 40},
       {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case name becomes the object's name, by which one of these children is found again after
    // the loop.
    auto* rt = GameObject::CreateUI(c.name, canvas)->GetComponent<RectTransform>();
    rt->set_anchorMin(c.anchorMin);
    rt->set_anchorMax(c.anchorMax);
    rt->set_pivot(c.pivot);
    rt->set_anchoredPosition(c.anchoredPosition);
    rt->set_sizeDelta(c.sizeDelta);
    engine::Rect r = rt->rect();
    EXPECT_NEAR(r.x, c.rect.x, 1e-3f);
    EXPECT_NEAR(r.y, c.rect.y, 1e-3f);
    EXPECT_NEAR(r.width, c.rect.width, 1e-3f);
    EXPECT_NEAR(r.height, c.rect.height, 1e-3f);
    ExpectNear(rt->localPosition(), c.localPosition, 1e-3f);
    // Writing the local position back gives the same anchored position.
    rt->set_localPosition(rt->localPosition());
    // Local and anchored position are two views of one placement, so writing one back must not
    // make the other drift.
    EXPECT_EQ(rt->anchoredPosition(), c.anchoredPosition);
  }

  // A stretched child follows its parent's size; world corners come through the transform.
  auto* panel = canvas->Find("stretched with margins")->gameObject()->GetComponent<RectTransform>();
  canvas->set_sizeDelta({400, 300});
  // 400 - 20 = 380, without touching the child itself. Its position follows as well: -200 + 10 =
  // -190.
  EXPECT_NEAR(panel->rect().width, 380, 1e-3f);
  ExpectNear(panel->localPosition(), {-190, -140, 0}, 1e-3f);
  canvas->set_localPosition({1000, 0, 0});
  Vector3 corners[4];
  panel->GetWorldCorners(corners);
  // Corner 0 is the lower left and corner 2 the upper right: 1000 - 190 = 810, and 810 + 380 =
  // 1190.
  ExpectNear(corners[0], {810, -140, 0}, 1e-3f);
  ExpectNear(corners[2], {1190, 140, 0}, 1e-3f);
}

// Every level's rectangle and position read its parent's again, recursively: frames of nested
// UI grew with the cube of the depth, and 50000 levels ran out of C stack. Each level's values
// are now kept until any transform changes, and every change is seen.
TEST(RectTransform, DeepNestingFollowsEveryChangeAtEveryLevel) {
  Engine e;
  constexpr int kDepth = 50000;
  auto* root = GameObject::CreateUI("Canvas")->GetComponent<RectTransform>();
  root->set_sizeDelta({1000, 500});
  RectTransform* mid = nullptr;
  RectTransform* leaf = root;
  for (int i = 0; i < kDepth; ++i) {
    leaf = GameObject::CreateUI("n", leaf)->GetComponent<RectTransform>();
    // Anchored to the full parent with no size of its own, each level has exactly its parent's
    // rectangle, so a change at the top shows unaltered at the leaf.
    leaf->set_anchorMin({0, 0});
    leaf->set_anchorMax({1, 1});
    leaf->set_sizeDelta({0, 0});
    // A level with thousands both above and below it, for changes that start halfway.
    if (i == kDepth / 2) mid = leaf;
  }
  // These first reads matter: they let values be kept at each level, which the changes below must
  // then invalidate.
  EXPECT_EQ(leaf->rect(), engine::Rect(-500, -250, 1000, 500));
  ExpectNear(leaf->position(), {0, 0, 0});

  root->set_sizeDelta({200, 100});  // every level follows the top
  EXPECT_EQ(leaf->rect(), engine::Rect(-100, -50, 200, 100));
  mid->set_anchoredPosition({10, 0});  // one level moves everything under it
  ExpectNear(leaf->position(), {10, 0, 0});
  // The width here becomes 200 - 100 = 100, and the levels below inherit it.
  mid->set_sizeDelta({-100, 0});
  EXPECT_EQ(leaf->rect(), engine::Rect(-50, -50, 100, 100));
  // The offset of 10 set halfway down is doubled by the root's scale.
  root->transform()->set_localScale({2, 2, 2});
  ExpectNear(leaf->position(), {20, 0, 0});

  // A copy stands at the top on its own: nothing of the original's place comes with it.
  GameObject* copy = engine::Instantiate(mid->gameObject());
  auto* copied = copy->GetComponent<RectTransform>();
  // Without a parent the sizeDelta (-100, 0) is itself the size. The centred pivot puts x at -0.5
  // * -100 = 50, and the negative width is kept as it is.
  EXPECT_EQ(copied->rect(), engine::Rect(50, 0, -100, 0));
  engine::Object::DestroyImmediate(copy);
  engine::Object::DestroyImmediate(root->gameObject());
}

TEST(RectTransform, AddingOneReplacesThePlainTransformInPlace) {
  Engine e;
  GameObject* parent = GameObject::Create("parent");
  GameObject* before = GameObject::Create("before", parent->transform());
  GameObject* go = GameObject::Create("go", parent->transform());
  GameObject* after = GameObject::Create("after", parent->transform());
  GameObject* child = GameObject::Create("child", go->transform());
  go->transform()->set_localPosition({5, 6, 7});
  // Kept as a handle because the replaced transform is gone afterwards: a handle can still be
  // asked and resolves to null, while a raw pointer must not be used.
  engine::ObjectHandle oldTransform = go->transform()->handle();
  RectTransform* rt = go->AddComponent<RectTransform>();
  ASSERT_NE(rt, nullptr);
  EXPECT_EQ(go->transform(), rt);
  EXPECT_EQ(engine::Object::Resolve(oldTransform), nullptr);
  EXPECT_EQ(rt->parent(), parent->transform());
  // The new transform takes the old one's place among its siblings instead of going to the end.
  EXPECT_EQ(ChildNames(parent->transform()), "beforegoafter");
  EXPECT_EQ(child->transform()->parent(), rt);
  ExpectNear(rt->localPosition(), {5, 6, 7});
  // A second request returns the one already there, since an object has a single transform.
  EXPECT_EQ(go->AddComponent<RectTransform>(), rt);
  (void)before;
  (void)after;
}

// A copyable behaviour and one without a clone hook.
class Speed : public engine::Behaviour {
 public:
  std::string_view TypeName() const override { return "Speed"; }
  std::unique_ptr<engine::Component> Clone() const override { return CloneByCopy(*this); }
  // Records how much of the tree existed when Awake ran.
  void Awake() override { childrenAtAwake = transform()->childCount(); }
  float value = 1;
  // A child count is never negative, so -1 means Awake has not run.
  int childrenAtAwake = -1;
};
// It doesn't override Clone, so a copied object lacks this component and a warning names the type.
class Opaque : public engine::Behaviour {
 public:
  std::string_view TypeName() const override { return "Opaque"; }
};

TEST(Instantiate, DeepCopiesTheTree) {
  Engine e;
  engine::ScopedLogCapture log;
  GameObject* root = GameObject::Create("Root");
  root->transform()->set_localPosition({1, 2, 3});
  Speed* speed = root->AddComponent<Speed>();
  speed->value = 7;
  root->AddComponent<Opaque>();
  GameObject* hidden = GameObject::Create("Hidden", root->transform());
  // Switched off before the leaf below gets its component, so that component's Awake does not run.
  hidden->SetActive(false);
  hidden->transform()->set_localScale({2, 2, 2});
  GameObject::Create("Leaf", hidden->transform())->AddComponent<Speed>();

  GameObject* copy = engine::Instantiate(root);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->name(), "Root(Clone)");
  EXPECT_NE(copy->handle(), root->handle());
  ExpectNear(copy->transform()->position(), {1, 2, 3});
  Speed* copiedSpeed = copy->GetComponent<Speed>();
  ASSERT_NE(copiedSpeed, nullptr);
  EXPECT_NE(copiedSpeed, speed);
  EXPECT_EQ(copiedSpeed->value, 7);
  // The 1 cannot have been copied over: the original component was added before its object had any
  // child. It comes from the copy's own Awake.
  EXPECT_EQ(copiedSpeed->childrenAtAwake, 1) << "Awake runs once the whole copy is built";
  EXPECT_EQ(copy->GetComponent<Opaque>(), nullptr);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "Opaque"));

  Transform* copiedHidden = copy->transform()->Find("Hidden");
  ASSERT_NE(copiedHidden, nullptr);
  EXPECT_FALSE(copiedHidden->gameObject()->activeSelf());
  ExpectNear(copiedHidden->localScale(), {2, 2, 2});
  Speed* leafSpeed = copy->transform()->Find("Hidden/Leaf")->gameObject()->GetComponent<Speed>();
  ASSERT_NE(leafSpeed, nullptr);
  EXPECT_EQ(leafSpeed->childrenAtAwake, -1) << "inactive part of the copy has not awoken";

  // Changing the copy must leave the original alone, and the later copy below still gets 7.
  copiedSpeed->value = 9;
  EXPECT_EQ(speed->value, 7);

  // Under a parent the original's local values are kept; a component copy returns its match.
  Transform* holder = GameObject::Create("holder")->transform();
  holder->set_position({100, 0, 0});
  // Passing a component copies its whole object and returns the copy's component of that type. The
  // local position (1,2,3) under the holder at x = 100 gives 101.
  Speed* second = engine::Instantiate(speed, holder);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->gameObject()->transform()->parent(), holder);
  ExpectNear(second->transform()->position(), {101, 2, 3});
  EXPECT_EQ(second->value, 7);
}

}  // namespace

// World values and tree walks recursed once per level: reading the position at depth 50000 or
// copying a 30000-deep tree ran out of C stack.
TEST(Transform, HierarchiesDeeperThanTheCStackWorkAtEveryLevel) {
  Engine e;
  constexpr int kDepth = 50000;
  GameObject* root = GameObject::Create("Root");
  Transform* leaf = root->transform();
  for (int i = 0; i < kDepth; ++i) {
    leaf = GameObject::Create("n", leaf)->transform();
    // Each level adds one unit along x, so the leaf is kDepth units out, doubled to 100000 by the
    // root's scale.
    leaf->set_localPosition({1, 0, 0});
  }
  root->transform()->set_localScale({2, 2, 2});
  ExpectNear(leaf->position(), {2.0f * kDepth, 0, 0});
  ExpectNear(leaf->lossyScale(), {2, 2, 2});
  ExpectNear(leaf->rotation().eulerAngles(), {0, 0, 0});
  leaf->set_position({0, 5, 0});
  // World (0,5,0) is (0,2.5,0) inside the scaled root, and the leaf's parent sits there at x =
  // 49999, so the local x is 1 - 50000.
  ExpectNear(leaf->localPosition(), {1.0f - kDepth, 2.5f, 0});

  GameObject* copy = engine::Instantiate(root);
  ASSERT_NE(copy, nullptr);
  // The true includes inactive objects, and the result starts with the root's own transform, hence
  // one more than the depth.
  auto copied = copy->GetComponentsInChildren<Transform>(true);
  ASSERT_EQ(copied.size(), size_t{kDepth} + 1);
  EXPECT_EQ(copied.front(), copy->transform());
  EXPECT_EQ(copied.back()->childCount(), 0) << "pre-order: the leaf comes last";
  ExpectNear(copied.back()->position(), {0, 5, 0});

  root->SetActive(false);
  EXPECT_FALSE(leaf->gameObject()->activeInHierarchy());
  // The copy shares no state with the original, so switching off the original root does not reach
  // it.
  EXPECT_TRUE(copied.back()->gameObject()->activeInHierarchy());
  // Has to be taken while the leaf still exists.
  const engine::ObjectHandle leafHandle = leaf->handle();
  engine::Object::DestroyImmediate(copy);
  engine::Object::DestroyImmediate(root);
  // The leaf is freed with its tree: only its handle may be asked.
  EXPECT_EQ(engine::Object::Resolve(leafHandle), nullptr);
}
