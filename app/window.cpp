#include "app/window.h"

#include <SDL.h>

#include <cstdlib>
#include <string>

namespace apphost {

struct Window::Impl {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  int width = 0, height = 0;  // the screen's size at the start
  int textureWidth = 0, textureHeight = 0;
  bool buttonHeld = false;
  bool minimized = false;

  ~Impl() {
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    SDL_Quit();
  }

  // Window pixels to screen pixels: the origin moves to the bottom left, and the window may be
  // shown at another size than the screen's.
  void ToScreen(int wx, int wy, float* x, float* y) const {
    // The screen last shown: the game may have changed its resolution since the window opened.
    const int width = textureWidth > 0 ? textureWidth : this->width;
    const int height = textureHeight > 0 ? textureHeight : this->height;
    int ww = 0, wh = 0;
    SDL_GetWindowSize(window, &ww, &wh);
    const float sx = ww > 0 ? static_cast<float>(width) / static_cast<float>(ww) : 1.0f;
    const float sy = wh > 0 ? static_cast<float>(height) / static_cast<float>(wh) : 1.0f;
    *x = static_cast<float>(wx) * sx;
    *y = static_cast<float>(height - 1) - static_cast<float>(wy) * sy;
  }
};

Window::Window(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Window::~Window() = default;

std::unique_ptr<Window> Window::Open(const std::string& title, int width, int height,
                                     std::string* error) {
  // The window's closing is the game's quit, handled here; SDL must not install signal handlers
  // of its own over the watchdog's.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  // The frame is drawn already: SDL only copies it to the window, through the display's own
  // framebuffer rather than a GPU stack.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  // A game window does not keep the screen saver away.
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    *error = std::string("--window needs a display, and none could be opened (") +
             SDL_GetError() + "); run without --window to play headless";
    return nullptr;
  }
  // SDL falls back to drivers that show nothing; only asked for by name do they count.
  const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  if ((driver == "offscreen" || driver == "dummy") && !(asked && driver == asked)) {
    SDL_Quit();
    *error = "--window needs a display, and none was found (set DISPLAY or WAYLAND_DISPLAY); "
             "run without --window to play headless";
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  impl->width = width;
  impl->height = height;
  impl->window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  width, height, SDL_WINDOW_SHOWN);
  // Any other renderer will do where the software one is missing.
  if (impl->window) impl->renderer = SDL_CreateRenderer(impl->window, -1, SDL_RENDERER_SOFTWARE);
  if (impl->window && !impl->renderer) impl->renderer = SDL_CreateRenderer(impl->window, -1, 0);
  if (!impl->window || !impl->renderer) {
    *error = std::string("cannot open a window: ") + SDL_GetError();
    return nullptr;
  }
  SDL_StartTextInput();
  return std::unique_ptr<Window>(new Window(std::move(impl)));
}

bool Window::Pump(const std::function<void(SessionEvent)>& sink) {
  Impl& w = *impl_;
  bool open = true;
  SDL_Event ev;
  while (SDL_PollEvent(&ev)) {
    SessionEvent e;
    switch (ev.type) {
      case SDL_QUIT:
        open = false;
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        if (ev.button.button != SDL_BUTTON_LEFT || ev.button.which == SDL_TOUCH_MOUSEID) break;
        w.buttonHeld = ev.type == SDL_MOUSEBUTTONDOWN;
        e.type = SessionEvent::Type::Pointer;
        e.pointer = w.buttonHeld ? engine::PointerKind::Down : engine::PointerKind::Up;
        e.id = 0;
        w.ToScreen(ev.button.x, ev.button.y, &e.x, &e.y);
        sink(e);
        break;
      case SDL_MOUSEMOTION:
        // A touch screen knows a finger only while it touches.
        if (!w.buttonHeld || ev.motion.which == SDL_TOUCH_MOUSEID) break;
        e.type = SessionEvent::Type::Pointer;
        e.pointer = engine::PointerKind::Move;
        e.id = 0;
        w.ToScreen(ev.motion.x, ev.motion.y, &e.x, &e.y);
        sink(e);
        break;
      case SDL_TEXTINPUT:
        e.type = SessionEvent::Type::Text;
        e.text = ev.text.text;
        sink(e);
        break;
      case SDL_KEYDOWN:
        // The keys that edit rather than type.
        if (ev.key.keysym.sym == SDLK_BACKSPACE) e.text = "\b";
        else if (ev.key.keysym.sym == SDLK_RETURN || ev.key.keysym.sym == SDLK_KP_ENTER) e.text = "\n";
        else break;
        e.type = SessionEvent::Type::Text;
        sink(e);
        break;
      case SDL_WINDOWEVENT:
        switch (ev.window.event) {
          case SDL_WINDOWEVENT_FOCUS_GAINED:
          case SDL_WINDOWEVENT_FOCUS_LOST:
            e.type = SessionEvent::Type::Focus;
            e.value = ev.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
            sink(e);
            // A finger lifted off-screen: the press ends where it was.
            if (!e.value && w.buttonHeld) {
              int x = 0, y = 0;
              SDL_GetMouseState(&x, &y);
              SessionEvent up;
              up.type = SessionEvent::Type::Pointer;
              up.pointer = engine::PointerKind::Up;
              up.id = 0;
              w.ToScreen(x, y, &up.x, &up.y);
              w.buttonHeld = false;
              sink(up);
            }
            break;
          case SDL_WINDOWEVENT_MINIMIZED:
          case SDL_WINDOWEVENT_RESTORED:
            // A minimised player is a backgrounded app: paused until it comes back.
            if (w.minimized == (ev.window.event == SDL_WINDOWEVENT_MINIMIZED)) break;
            w.minimized = !w.minimized;
            e.type = SessionEvent::Type::Pause;
            e.value = w.minimized;
            sink(e);
            break;
          default:
            break;
        }
        break;
      default:
        break;
    }
  }
  return open;
}

void Window::Present(const engine::Framebuffer& screen) {
  Impl& w = *impl_;
  if (screen.width() <= 0 || screen.height() <= 0) return;
  if (!w.texture || w.textureWidth != screen.width() || w.textureHeight != screen.height()) {
    if (w.texture) SDL_DestroyTexture(w.texture);
    // Color32 is r, g, b, a in memory: SDL's byte-order RGBA.
    w.texture = SDL_CreateTexture(w.renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING,
                                  screen.width(), screen.height());
    w.textureWidth = screen.width();
    w.textureHeight = screen.height();
    if (!w.texture) return;
  }
  SDL_UpdateTexture(w.texture, nullptr, screen.pixels().data(),
                    screen.width() * static_cast<int>(sizeof(engine::Color32)));
  SDL_RenderClear(w.renderer);
  SDL_RenderCopy(w.renderer, w.texture, nullptr, nullptr);
  SDL_RenderPresent(w.renderer);
}

}  // namespace apphost
