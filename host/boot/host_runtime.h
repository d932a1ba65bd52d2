// Everything a running game needs around the first scene: the engine, the web request system
// polled once per frame, the render pass, the end-of-frame release of Lua references, and the
// launch profile. `apphost run`, `apphost lua` and the tests all start the host through this type.
#pragma once

#include <memory>
#include <string>

#include "host/boot/first_scene.h"
#include "platform/engine/core/engine.h"
#include "platform/engine/device/profile.h"
#include "platform/engine/render/render.h"
#include "platform/engine/ui/ui_layout.h"
#include "platform/engine/web/web_request_system.h"

namespace AppFramework {

class HostRuntime {
 public:
  explicit HostRuntime(engine::LaunchProfile profile);
  // Destroys the "GameManager" object first (the Lua state closes), then the engine.
  ~HostRuntime();
  HostRuntime(const HostRuntime&) = delete;
  HostRuntime& operator=(const HostRuntime&) = delete;

  engine::Engine& engine() { return *engine_; }
  engine::WebRequestSystem& web() { return *web_; }
  engine::RenderPass& renderPass() { return *render_; }

  // Builds the first scene. With the installer, the game starts in a later frame, once the
  // installer is done; without, it is activated at once (managers, Lua state, "Main") and
  // false, with the reason, means start-up failed.
  bool Start(const FirstSceneOptions& options, std::string* error);
  // Builds the first scene and adds the managers, without running "Main".
  bool StartWithoutMain(const FirstSceneOptions& options, std::string* error);

  void Tick(double dt) { engine_->Tick(dt); }
  // Destroys the "GameManager" object now: the game manager closes the Lua state and logs.
  void Shutdown();

 private:
  std::unique_ptr<engine::Engine> engine_;
  std::unique_ptr<engine::WebRequestSystem> web_;
  std::unique_ptr<engine::RenderPass> render_;
  std::unique_ptr<engine::UI::LayoutPass> layout_;
  bool shutDown_ = false;
};

}  // namespace AppFramework
