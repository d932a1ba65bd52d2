#include "host/boot/host_runtime.h"

#include "host/boot/game_begin.h"
#include "host/luahost/lua_manager.h"
#include "platform/engine/core/game_object.h"
#include "platform/engine/graphics/screen.h"

namespace AppFramework {

HostRuntime::HostRuntime(engine::LaunchProfile profile) {
  engine::Application::SetCurrent(std::move(profile));
  engine::Application::ClearQuitRequest();
  engine_ = std::make_unique<engine::Engine>();
  web_ = std::make_unique<engine::WebRequestSystem>();
  engine::WebRequestSystem::SetCurrent(web_.get());
  engine_->AddHook(engine::FramePhase::EarlyUpdate, [this] { web_->Poll(); });
  // Each frame starts from the camera's background colour; the render pass draws over it.
  engine::Screen::framebuffer().clearColor = engine::Color32{49, 77, 121, 255};
  render_ = std::make_unique<engine::RenderPass>(*engine_);
  layout_ = std::make_unique<engine::UI::LayoutPass>(*engine_);
  // Once per frame: references dropped off the main thread, and states closed by their own
  // scripts whose frames have ended.
  engine_->AddHook(engine::FramePhase::DeferredRelease, [] {
    if (LuaManager* lua = LuaManager::Instanse(); lua && lua->state()) {
      lua->state()->ProcessPendingReleases();
    }
    lua::State::FreeRetired();
  });
}

HostRuntime::~HostRuntime() {
  Shutdown();
  layout_.reset();
  render_.reset();
  engine_.reset();
  lua::State::FreeRetired();
  if (engine::WebRequestSystem::Current() == web_.get())
    engine::WebRequestSystem::SetCurrent(nullptr);
  web_.reset();
}

bool HostRuntime::StartWithoutMain(const FirstSceneOptions& options, std::string* error) {
  FirstSceneOptions direct = options;
  direct.installer = false;
  FirstScene::Build(direct);
  if (!GameBegin::Init()) {
    if (error) *error = "no scene object named \"GameManager\"";
    return false;
  }
  return true;
}

bool HostRuntime::Start(const FirstSceneOptions& options, std::string* error) {
  FirstScene::Build(options);
  return options.installer || FirstScene::Activate(error);
}

void HostRuntime::Shutdown() {
  if (shutDown_) return;
  shutDown_ = true;
  if (engine::GameObject* gm = GameBegin::AppGameManager()) engine::Object::DestroyImmediate(gm);
}

}  // namespace AppFramework
