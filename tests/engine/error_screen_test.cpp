// The error screen as the window shows it, drawn headless: the frame under it darkened, the
// message and its traceback readable in the screen's width, the keys at the bottom.
#include "platform/engine/render/error_screen.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

using engine::Color32;
using engine::Framebuffer;

Framebuffer Frame() {
  Framebuffer fb(480, 320);
  fb.Clear(Color32{255, 255, 255, 255});  // a white last frame: the veil must show on it
  return fb;
}

// Rows of [top, bottom) holding a text-bright pixel.
int InkRows(const Framebuffer& fb, int top, int bottom) {
  int rows = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = 0; x < fb.width(); ++x) {
      const Color32 c = fb.GetPixel(x, y);
      if (c.r + c.g + c.b > 400) {
        ++rows;
        break;
      }
    }
  return rows;
}

bool SameRows(const Framebuffer& a, const Framebuffer& b, int top, int bottom) {
  for (int y = top; y < bottom; ++y)
    for (int x = 0; x < a.width(); ++x) {
      const Color32 p = a.GetPixel(x, y), q = b.GetPixel(x, y);
      if (p.r != q.r || p.g != q.g || p.b != q.b) return false;
    }
  return true;
}

engine::ErrorScreenText Text(std::string message) {
  return {"Lua error", std::move(message), "C copy    Return continue    F5 restart"};
}

TEST(ErrorScreen, ShowsTheMessageOverTheDarkenedFrame) {
  const std::string message =
      "Assets/GameRes/Lua/ui/ShopPanel.lua:43: attempt to index local 'item' (a nil value)\n"
      "stack traceback:\n\tAssets/GameRes/Lua/ui/ShopPanel.lua:43: in function 'open'";
  Framebuffer shown = Frame();
  engine::DrawErrorScreen(shown, Text(message));
  Framebuffer empty = Frame();
  engine::DrawErrorScreen(empty, Text(""));
  Framebuffer other = Frame();
  engine::DrawErrorScreen(other, Text("Assets/GameRes/Lua/Main.lua:1: another error"));
  if (const char* out = std::getenv("APPHOST_ERROR_SCREEN_PNG")) {  // to look at it
    const auto png = engine::EncodePNG(shown.ToImage(false));
    std::ofstream(out, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  }

  // The frame under it is darkened where nothing is written (the lower right of the body).
  const Color32 veil = shown.GetPixel(470, 200);
  EXPECT_LT(veil.r, 60);
  EXPECT_LT(veil.g, 60);
  // The title bar is red, the message is written below it: one line wraps into two at this
  // width, so more rows hold text than the message has lines' worth of short ones.
  const Color32 bar = shown.GetPixel(470, 5);
  EXPECT_GT(bar.r, 120);
  EXPECT_LT(bar.g, 60);
  const int body = InkRows(shown, 40, 250), bare = InkRows(empty, 40, 250);
  EXPECT_EQ(bare, 0) << "no message, no text in the body";
  EXPECT_GT(body, 3 * 11) << "three lines and a wrapped one";
  EXPECT_FALSE(SameRows(shown, other, 40, 250)) << "the text is the message's";
  // The keys band at the bottom is the same whatever the message.
  EXPECT_TRUE(SameRows(shown, empty, 290, 320));
  EXPECT_GT(InkRows(empty, 290, 320), 5);
}

TEST(ErrorScreen, ALongTracebackStopsAboveTheKeys) {
  std::string message = "Assets/GameRes/Lua/Main.lua:9: stack overflow\nstack traceback:";
  for (int i = 0; i < 200; ++i) message += "\n\tAssets/GameRes/Lua/Main.lua:9: in function 'f'";
  Framebuffer shown = Frame();
  engine::DrawErrorScreen(shown, Text(message));
  Framebuffer empty = Frame();
  engine::DrawErrorScreen(empty, Text(""));
  EXPECT_TRUE(SameRows(shown, empty, 285, 320)) << "the keys stay readable";
  EXPECT_GT(InkRows(shown, 40, 280), 100);
}

TEST(ErrorScreen, TinyAndEmptyScreensDrawWithoutFault) {
  for (int size : {0, 1, 7}) {
    Framebuffer fb(size, size);
    engine::DrawErrorScreen(fb, Text("Assets/GameRes/Lua/Main.lua:1: x\n\t\t\t\xff\xfe bad utf-8"));
  }
}

}  // namespace
