/*
 * Tracks when a UI graphic's mesh or material is out of date, rebuilds the mesh and rasterises it
 * in screen space. Setters and OnEnable mark the graphic dirty, which runs the registered
 * callbacks; Rebuild then fills the mesh, passes it through the active mesh effects on the same
 * object and clears both flags. DrawMesh reads that mesh, rebuilding first if the screen rectangle
 * has changed since. In development mode, enabled graphics also wait in a static list until
 * WarnGraphicsWithoutCanvas drains it.
 */
#include "platform/engine/ui/ui_graphic.h"

#include <algorithm>
#include <set>
#include <string>

#include "platform/engine/base/log.h"
#include "platform/engine/core/game_object.h"
#include "platform/engine/core/rect_transform.h"
#include "platform/engine/graphics/raster.h"
#include "platform/engine/graphics/texture2d.h"
#include "platform/engine/ui/ui_canvas.h"
#include "platform/engine/ui/ui_mesh_effect.h"

namespace engine {
namespace UI {

// Corners 0 and 2 are taken as a diagonal, and min/max order them so a mirrored object still gets
// a positive size: (300, 50) and (100, 200) give x 100, y 50, 200 wide, 150 high. On false, `out`
// is left untouched.
bool ScreenRectOf(const GameObject* object, Rect* out) {
  auto* rt = object ? dynamic_cast<RectTransform*>(object->transform()) : nullptr;
  if (!rt) return false;
  Vector3 corners[4];
  rt->GetWorldCorners(corners);
  const float left = std::min(corners[0].x, corners[2].x);
  const float right = std::max(corners[0].x, corners[2].x);
  const float bottom = std::min(corners[0].y, corners[2].y);
  const float top = std::max(corners[0].y, corners[2].y);
  *out = Rect{left, bottom, right - left, top - bottom};
  return true;
}

void Graphic::set_color(Color color) {
  if (color_ == color) return;
  color_ = color;
  SetVerticesDirty();
}

Canvas* Graphic::canvas() const {
  return Canvas::Of(gameObject());
}

void Graphic::RunCallbacks(std::vector<Entry>& list) {
  // A callback may register or remove others: run over a copy.
  const std::vector<Entry> copy = list;
  // An entry removed by an earlier callback still runs this time, and one added now first runs at
  // the next marking.
  for (const Entry& e : copy)
    if (e.fn) e.fn();
}

void Graphic::SetVerticesDirty() {
  // The flag is set before the callbacks so they already see the graphic as dirty. They run on
  // each call, even when it was dirty before, so a callback that always dirties this same graphic
  // would recurse without end.
  verticesDirty_ = true;
  RunCallbacks(verticesCallbacks_);
}

void Graphic::SetMaterialDirty() {
  materialDirty_ = true;
  RunCallbacks(materialCallbacks_);
}

// Both lists draw ids from one counter, so a vertices id passed to the material list matches
// nothing and Remove ignores it.
int Graphic::Add(std::vector<Entry>& list, Callback fn) {
  list.push_back({nextCallbackId_, std::move(fn)});
  return nextCallbackId_++;
}

void Graphic::Remove(std::vector<Entry>& list, int id) {
  auto it = std::find_if(list.begin(), list.end(), [id](const Entry& e) { return e.id == id; });
  if (it != list.end()) list.erase(it);
}

int Graphic::RegisterDirtyVerticesCallback(Callback fn) {
  return Add(verticesCallbacks_, std::move(fn));
}
void Graphic::UnregisterDirtyVerticesCallback(int id) {
  Remove(verticesCallbacks_, id);
}
int Graphic::RegisterDirtyMaterialCallback(Callback fn) {
  return Add(materialCallbacks_, std::move(fn));
}
void Graphic::UnregisterDirtyMaterialCallback(int id) {
  Remove(materialCallbacks_, id);
}

void Graphic::Rebuild() {
  if (!verticesDirty_ && !materialDirty_) return;
  if (verticesDirty_) {
    // The default OnPopulateMesh adds its vertices and refers to them as 0 to 3, so leftovers from
    // the last build would be picked up by its triangles.
    mesh_.Clear();
    OnPopulateMesh(mesh_);
    OnRebuildMesh();
    // Remembered so DrawMesh can tell whether the mesh still fits the rectangle.
    GetScreenRect(&meshRect_);
    meshModified_ = false;
    if (GameObject* go = gameObject()) {
      for (BaseMeshEffect* effect : go->GetComponents<BaseMeshEffect>()) {
        if (!effect->IsActive()) continue;
        // Each effect receives the mesh as the previous one left it. Running an active effect sets
        // meshModified_ whether or not it altered a vertex.
        effect->ModifyMesh(mesh_);
        meshModified_ = true;
      }
    }
  }
  // Cleared last, so marks made while populating or by an effect are wiped too and cause no second
  // rebuild.
  verticesDirty_ = false;
  materialDirty_ = false;
}

void Graphic::OnPopulateMesh(VertexHelper& vh) {
  Rect r;
  if (!GetScreenRect(&r)) return;
  const Vector3 corners[4] = {{r.xMin(), r.yMin(), 0},
                              {r.xMin(), r.yMax(), 0},
                              {r.xMax(), r.yMax(), 0},
                              {r.xMax(), r.yMin(), 0}};
  const Vector2 uv[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  for (int i = 0; i < 4; ++i) vh.AddVert({corners[i], ToColor32(color_), uv[i]});
  // Both triangles share the diagonal from bottom-left (0) to top-right (2).
  vh.AddTriangle(0, 1, 2);
  vh.AddTriangle(2, 3, 0);
}

void Graphic::DrawMesh(Framebuffer& target, const Texture2D* texture, Rect texels) {
  Rect now;
  if (GetScreenRect(&now) && !(now == meshRect_)) {
    // Rebuild returns early on a clean graphic, so the mark has to come first.
    SetVerticesDirty();
    Rebuild();
  }
  const auto& verts = mesh_.vertices();
  const auto& idx = mesh_.indices();
  const float h = static_cast<float>(target.height());
  // Flips y, since framebuffer rows go down: in a target 600 high, y 50 becomes 550. uv0 is scaled
  // into `texels`: with x 64 and width 32, u 0.5 reads texel column 80.
  auto at = [&](int i) {
    const UIVertex& v = verts[static_cast<size_t>(i)];
    return RasterVertex{v.position.x, h - v.position.y, texels.x + v.uv0.x * texels.width,
                        texels.y + v.uv0.y * texels.height, ToColor(v.color)};
  };
  const RasterMode mode = texture ? RasterMode::Textured : RasterMode::Flat;
  for (size_t i = 0; i + 2 < idx.size(); i += 3)
    DrawTriangle(target, at(idx[i]), at(idx[i + 1]), at(idx[i + 2]), texture, mode);
}

// Mesh effects are defined beside the graphic whose rebuild runs them.
Graphic* BaseMeshEffect::graphic() const {
  return gameObject() ? gameObject()->GetComponent<Graphic>() : nullptr;
}

void BaseMeshEffect::OnEnable() {
  if (Graphic* g = graphic()) g->SetVerticesDirty();
}

void BaseMeshEffect::OnDisable() {
  if (Graphic* g = graphic()) g->SetVerticesDirty();
}

namespace {
std::vector<ObjectHandle>& EnabledSinceCheck() {
  // Holds handles, not pointers, so a graphic destroyed before the check resolves to null and is
  // skipped.
  static auto* list = new std::vector<ObjectHandle>();
  return *list;
}
}  // namespace

void Graphic::OnEnable() {
  SetAllDirty();
  // Checked at the next render, so a graphic made first and parented under a canvas after, in
  // the same frame, is not taken for a mistake.
  if (Log::DevelopmentWarnings()) EnabledSinceCheck().push_back(handle());
}

void Graphic::WarnGraphicsWithoutCanvas() {
  std::vector<ObjectHandle>& list = EnabledSinceCheck();
  if (list.empty()) return;
  static auto* warned = new std::set<uint64_t>();  // slot and generation
  for (ObjectHandle h : list) {
    // The insert stands last in the condition, so a graphic is recorded as warned only when it
    // really lacks a canvas; one that passes now can still be warned about after a later enable.
    auto* g = Object::ResolveAs<Graphic>(h);
    if (!g || !g->isActiveAndEnabled() || g->canvas() ||
        !warned->insert(uint64_t{h.slot} << 32 | h.generation).second)
      continue;
    std::string path = g->gameObject()->name();
    for (Transform* t = g->transform()->parent(); t; t = t->parent())
      path = t->gameObject()->name() + "/" + path;
    Log::Warning("UI: " + std::string(g->TypeName()) + " on '" + path +
                 "' has no Canvas above it and is not drawn; put it under an object with a Canvas");
  }
  list.clear();
}

}  // namespace UI
}  // namespace engine
