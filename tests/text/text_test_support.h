// A UI scene for the text tests: an engine with its render and layout passes, a canvas over a
// 400 x 200 screen, and texts placed on it.
#pragma once

#include <gtest/gtest.h>

#include "platform/engine/core/engine.h"
#include "platform/engine/core/game_object.h"
#include "platform/engine/core/rect_transform.h"
#include "platform/engine/render/render.h"
#include "platform/engine/ui/ui_canvas.h"
#include "platform/engine/ui/ui_layout.h"

namespace texttest {

class UIScene : public ::testing::Test {
 protected:
  engine::Engine engine;
  engine::RenderPass render{engine};
  engine::UI::LayoutPass layout{engine};
  engine::Framebuffer fb{400, 200};
  engine::GameObject* canvas = nullptr;

  void SetUp() override {
    canvas = engine::GameObject::CreateUI("Canvas");
    auto* rt = static_cast<engine::RectTransform*>(canvas->transform());
    rt->set_pivot({0, 0});
    rt->set_sizeDelta({400, 200});
    canvas->AddComponent<engine::UI::Canvas>();
  }

  // A UI object of the given size centred on the canvas.
  engine::GameObject* Box(const char* name, engine::Vector2 size) {
    engine::GameObject* go = engine::GameObject::CreateUI(name, canvas->transform());
    static_cast<engine::RectTransform*>(go->transform())->set_sizeDelta(size);
    return go;
  }
  static engine::RectTransform* Rect(engine::GameObject* go) {
    return static_cast<engine::RectTransform*>(go->transform());
  }
  void Frame() {
    engine.Tick(1.0 / 60);
    render.Draw(fb);
  }
};

}  // namespace texttest
