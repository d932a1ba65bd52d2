// A UI graphic: something a canvas draws (an image, a text). It carries the colour and the
// raycast flag shared by every graphic, and the dirty state of its mesh and material: changes
// mark the graphic dirty, and the render pass rebuilds dirty graphics once, before drawing,
// telling the registered callbacks.
#pragma once

#include <functional>
#include <vector>

#include "platform/engine/base/color.h"
#include "platform/engine/base/math.h"
#include "platform/engine/core/behaviour.h"
#include "platform/engine/graphics/framebuffer.h"
#include "platform/engine/graphics/ui_vertex.h"

namespace engine {

class Texture2D;

namespace UI {

class Canvas;
}  // namespace UI
class Camera;
namespace UI {

// The screen rectangle (pixels, origin bottom-left) that a UI object's RectTransform covers; false
// for objects without one.
bool ScreenRectOf(const GameObject* object, Rect* out);

class Graphic : public Behaviour {
 public:
  using Callback = std::function<void()>;

  Color color() const { return color_; }
  void set_color(Color color);
  // Whether pointer raycasts can hit this graphic.
  bool raycastTarget() const { return raycastTarget_; }
  void set_raycastTarget(bool value) { raycastTarget_ = value; }

  // The canvas the graphic draws in, or null (then it is not drawn).
  Canvas* canvas() const;
  // Development mode: each graphic enabled since the last call that is still shown nowhere (no
  // canvas above it) gets one warning naming its object. The render pass calls it per frame.
  static void WarnGraphicsWithoutCanvas();
  // The rectangle it covers on the screen; false without a RectTransform.
  bool GetScreenRect(Rect* out) const { return ScreenRectOf(gameObject(), out); }

  // Virtual so that a graphic that never draws can ignore them.
  virtual void SetVerticesDirty();
  virtual void SetMaterialDirty();
  void SetAllDirty() {
    SetVerticesDirty();
    SetMaterialDirty();
  }
  bool verticesDirty() const { return verticesDirty_; }
  bool materialDirty() const { return materialDirty_; }

  // Callbacks run when the graphic's vertices (or material) are marked dirty. Removal takes the
  // first registration with the same id.
  int RegisterDirtyVerticesCallback(Callback fn);
  void UnregisterDirtyVerticesCallback(int id);
  int RegisterDirtyMaterialCallback(Callback fn);
  void UnregisterDirtyMaterialCallback(int id);

  // Whether a raycast hit inside the rectangle counts; a graphic with a shaped hit area narrows
  // it. eventCamera is null for canvases drawn over the screen.
  virtual bool IsRaycastLocationValid(Vector2 screenPoint, const Camera* eventCamera) const {
    (void)screenPoint;
    (void)eventCamera;
    return true;
  }

  // Called by the render pass before drawing: rebuilds what is dirty (OnRebuildMesh), then clears
  // the flags.
  void Rebuild();
  // Paints the graphic into the target. Only called while active and enabled.
  virtual void Draw(Framebuffer& target) = 0;
  // Whether Draw would paint every pixel of the target opaquely, hiding all drawn before it.
  // After Rebuild; false whenever unsure.
  virtual bool CoversOpaquely(const Framebuffer& target) const {
    (void)target;
    return false;
  }

 protected:
  Graphic() = default;
  Graphic(const Graphic& other)
      : Behaviour(other), color_(other.color_), raycastTarget_(other.raycastTarget_) {}
  // Mesh rebuild point for subclasses (text layout, mesh modifiers).
  virtual void OnRebuildMesh() {}
  // Fills the graphic's mesh; the default is its rectangle as two triangles in its colour.
  virtual void OnPopulateMesh(VertexHelper& vh);

 public:
  // The mesh of the last rebuild.
  const VertexHelper& mesh() const { return mesh_; }
  // Whether a mesh effect changed the last rebuild's mesh.
  bool meshModified() const { return meshModified_; }

 protected:
  // Draws mesh() into the target: positions are screen pixels (origin bottom-left), uv0 spans
  // `texels` (texture pixels) from 0 to 1; without a texture the vertex colours fill it. A mesh
  // built for another screen rectangle than the graphic's current one is rebuilt first.
  void DrawMesh(Framebuffer& target, const Texture2D* texture, Rect texels);

 protected:
  void OnEnable() override;

 private:
  struct Entry {
    int id;
    Callback fn;
  };
  static void RunCallbacks(std::vector<Entry>& list);
  int Add(std::vector<Entry>& list, Callback fn);
  static void Remove(std::vector<Entry>& list, int id);

  Color color_ = Color::white();
  bool raycastTarget_ = true;
  bool verticesDirty_ = true;
  bool materialDirty_ = true;
  int nextCallbackId_ = 1;
  std::vector<Entry> verticesCallbacks_;
  std::vector<Entry> materialCallbacks_;
  VertexHelper mesh_;
  bool meshModified_ = false;
  Rect meshRect_;
};

}  // namespace UI
}  // namespace engine
