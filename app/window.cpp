#include "app/window.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <atomic>
#include <cstdlib>
#include <set>
#include <string>

#include "platform/engine/base/shared_library.h"

namespace apphost {
namespace {

// SDL and its display, audio and input chains load only when a window is asked for.
#define APPHOST_SDL_FUNCTIONS(X) \
  X(SDL_CreateRenderer)          \
  X(SDL_CreateTexture)           \
  X(SDL_CreateWindow)            \
  X(SDL_DestroyRenderer)         \
  X(SDL_DestroyTexture)          \
  X(SDL_DestroyWindow)           \
  X(SDL_GetCurrentVideoDriver)   \
  X(SDL_GetError)                \
  X(SDL_GetMouseState)           \
  X(SDL_GetWindowSize)           \
  X(SDL_GetWindowWMInfo)         \
  X(SDL_InitSubSystem)           \
  X(SDL_PollEvent)               \
  X(SDL_Quit)                    \
  X(SDL_RenderClear)             \
  X(SDL_RenderCopy)              \
  X(SDL_RenderPresent)           \
  X(SDL_SetClipboardText)        \
  X(SDL_SetHint)                 \
  X(SDL_StartTextInput)          \
  X(SDL_UpdateTexture)

struct SdlApi {
#define APPHOST_SDL_MEMBER(f) decltype(&::f) f = nullptr;
  APPHOST_SDL_FUNCTIONS(APPHOST_SDL_MEMBER)
#undef APPHOST_SDL_MEMBER
};

struct SdlLoaded {
  SdlApi api;
  bool usable = false;
  std::string error;
};

const SdlApi* LoadSdl(std::string* error) {
  static const SdlLoaded* loaded = [] {
    auto* out = new SdlLoaded;
    void* handle = engine::OpenSharedLibrary("libSDL2-2.0.so.0", &out->error);
    bool ok = handle != nullptr;
#define APPHOST_SDL_BIND(f) \
  ok = ok && engine::BindSharedSymbol(handle, #f, out->api.f, &out->error);
    APPHOST_SDL_FUNCTIONS(APPHOST_SDL_BIND)
#undef APPHOST_SDL_BIND
    out->usable = ok;
    return out;
  }();
  if (!loaded->usable) {
    *error = "--window needs SDL2: " + loaded->error;
    return nullptr;
  }
  return &loaded->api;
}

const SdlApi* sdl = nullptr;

// A window destroyed from outside (another client, no window manager to ask it to close) leaves
// SDL drawing into a window that is gone, and Xlib's default error handler ends the process.
// Errors about a drawable or window that no longer exists end the run as a close does instead.
struct XErrorEventLite {  // Xlib's XErrorEvent, whose header the player does not need
  int type;
  void* display;
  unsigned long resourceid;
  unsigned long serial;
  unsigned char error_code;
  unsigned char request_code;
  unsigned char minor_code;
};
using XErrorHandlerFn = int (*)(void*, XErrorEventLite*);
std::atomic<bool> g_windowGone{false};
XErrorHandlerFn g_previousXHandler = nullptr;
int (*g_xSync)(void*, int) = nullptr;

int OnXError(void* display, XErrorEventLite* e) {
  constexpr unsigned char kBadWindow = 3, kBadDrawable = 9;
  if (e->error_code == kBadWindow || e->error_code == kBadDrawable) {
    g_windowGone.store(true);
    return 0;
  }
  return g_previousXHandler ? g_previousXHandler(display, e) : 0;
}

void WatchForADestroyedWindow() {
  std::string error;
  void* x11 = engine::OpenSharedLibrary("libX11.so.6", &error);
  XErrorHandlerFn (*setHandler)(XErrorHandlerFn) = nullptr;
  if (!x11 || !engine::BindSharedSymbol(x11, "XSetErrorHandler", setHandler, &error)) return;
  g_previousXHandler = setHandler(&OnXError);
  engine::BindSharedSymbol(x11, "XSync", g_xSync, &error);
}

// The key's name as Input.GetKey takes it; null for keys scripts do not see.
const char* KeyName(SDL_Keycode k) {
  static char letter[2];
  if ((k >= SDLK_a && k <= SDLK_z) || (k >= SDLK_0 && k <= SDLK_9)) {
    letter[0] = static_cast<char>(k);
    letter[1] = 0;
    return letter;
  }
  if (k >= SDLK_F1 && k <= SDLK_F12) {
    static const char* f[] = {"f1", "f2", "f3", "f4",  "f5",  "f6",
                              "f7", "f8", "f9", "f10", "f11", "f12"};
    return f[k - SDLK_F1];
  }
  switch (k) {
    case SDLK_SPACE:
      return "space";
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return "return";
    case SDLK_ESCAPE:
      return "escape";
    case SDLK_BACKSPACE:
      return "backspace";
    case SDLK_TAB:
      return "tab";
    case SDLK_DELETE:
      return "delete";
    case SDLK_INSERT:
      return "insert";
    case SDLK_HOME:
      return "home";
    case SDLK_END:
      return "end";
    case SDLK_PAGEUP:
      return "page up";
    case SDLK_PAGEDOWN:
      return "page down";
    case SDLK_UP:
      return "up";
    case SDLK_DOWN:
      return "down";
    case SDLK_LEFT:
      return "left";
    case SDLK_RIGHT:
      return "right";
    case SDLK_LSHIFT:
      return "left shift";
    case SDLK_RSHIFT:
      return "right shift";
    case SDLK_LCTRL:
      return "left ctrl";
    case SDLK_RCTRL:
      return "right ctrl";
    case SDLK_LALT:
      return "left alt";
    case SDLK_RALT:
      return "right alt";
    case SDLK_MINUS:
      return "-";
    case SDLK_EQUALS:
      return "=";
    case SDLK_LEFTBRACKET:
      return "[";
    case SDLK_RIGHTBRACKET:
      return "]";
    case SDLK_SEMICOLON:
      return ";";
    case SDLK_QUOTE:
      return "'";
    case SDLK_COMMA:
      return ",";
    case SDLK_PERIOD:
      return ".";
    case SDLK_SLASH:
      return "/";
    case SDLK_BACKSLASH:
      return "\\";
    case SDLK_BACKQUOTE:
      return "`";
    default:
      return nullptr;
  }
}

}  // namespace

struct Window::Impl {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  int width = 0, height = 0;  // the screen's size at the start
  int textureWidth = 0, textureHeight = 0;
  bool buttonHeld = false;
  bool minimized = false;
  std::set<std::string> keysHeld;  // released when the window loses focus

  ~Impl() {
    // A window destroyed from outside: destroying it again, here or in SDL_Quit, draws an error
    // that arrives once SDL has given Xlib back its handler, which ends the process. The process
    // is ending; leave SDL as it is.
    if (g_windowGone.load()) return;
    if (texture) sdl->SDL_DestroyTexture(texture);
    if (renderer) sdl->SDL_DestroyRenderer(renderer);
    // The errors of destroying a window destroyed from outside arrive with the next round trip;
    // SDL_Quit puts Xlib's own handler back first, which ends the process on them. The round
    // trip is made here, while the handler above still answers.
    void* display = nullptr;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window && g_xSync && sdl->SDL_GetWindowWMInfo(window, &info) &&
        info.subsystem == SDL_SYSWM_X11)
      display = info.info.x11.display;
    if (window) sdl->SDL_DestroyWindow(window);
    if (display) g_xSync(display, 0);
    sdl->SDL_Quit();
  }

  // Window pixels to screen pixels: the origin moves to the bottom left, and the window may be
  // shown at another size than the screen's.
  void ToScreen(int wx, int wy, float* x, float* y) const {
    // The screen last shown: the game may have changed its resolution since the window opened.
    const int width = textureWidth > 0 ? textureWidth : this->width;
    const int height = textureHeight > 0 ? textureHeight : this->height;
    int ww = 0, wh = 0;
    sdl->SDL_GetWindowSize(window, &ww, &wh);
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
  sdl = LoadSdl(error);
  if (!sdl) return nullptr;
  // The window's closing is the game's quit, handled here; SDL must not install signal handlers
  // of its own over the watchdog's.
  sdl->SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  sdl->SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  // The frame is drawn already: SDL only copies it to the window, through the display's own
  // framebuffer rather than a GPU stack.
  sdl->SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  sdl->SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  // A game window does not keep the screen saver away.
  sdl->SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  if (sdl->SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    *error = std::string("--window needs a display, and none could be opened (") +
             sdl->SDL_GetError() + "); run without --window to play headless";
    return nullptr;
  }
  // SDL falls back to drivers that show nothing; only asked for by name do they count.
  const std::string driver =
      sdl->SDL_GetCurrentVideoDriver() ? sdl->SDL_GetCurrentVideoDriver() : "";
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  if ((driver == "offscreen" || driver == "dummy") && !(asked && driver == asked)) {
    sdl->SDL_Quit();
    *error =
        "--window needs a display, and none was found (set DISPLAY or WAYLAND_DISPLAY); "
        "run without --window to play headless";
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  impl->width = width;
  impl->height = height;
  impl->window = sdl->SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED,
                                       SDL_WINDOWPOS_CENTERED, width, height, SDL_WINDOW_SHOWN);
  // Any other renderer will do where the software one is missing.
  if (impl->window)
    impl->renderer = sdl->SDL_CreateRenderer(impl->window, -1, SDL_RENDERER_SOFTWARE);
  if (impl->window && !impl->renderer)
    impl->renderer = sdl->SDL_CreateRenderer(impl->window, -1, 0);
  if (!impl->window || !impl->renderer) {
    *error = std::string("cannot open a window: ") + sdl->SDL_GetError();
    return nullptr;
  }
  sdl->SDL_StartTextInput();
  if (driver == "x11") WatchForADestroyedWindow();
  return std::unique_ptr<Window>(new Window(std::move(impl)));
}

bool Window::Pump(const std::function<void(SessionEvent)>& sink) {
  Impl& w = *impl_;
  bool open = !g_windowGone.load();
  SDL_Event ev;
  while (sdl->SDL_PollEvent(&ev)) {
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
      case SDL_KEYUP:
        // Gameplay sees every key press and release once (not the repeats)...
        if (const char* name = KeyName(ev.key.keysym.sym); name && !ev.key.repeat) {
          SessionEvent key;
          key.type = SessionEvent::Type::Key;
          key.text = name;
          key.value = ev.type == SDL_KEYDOWN;
          if (key.value ? w.keysHeld.insert(name).second : w.keysHeld.erase(name) > 0) sink(key);
        }
        if (ev.type == SDL_KEYUP) break;
        // ...and the keys that edit rather than type reach the focused field.
        if (ev.key.keysym.sym == SDLK_BACKSPACE)
          e.text = "\b";
        else if (ev.key.keysym.sym == SDLK_RETURN || ev.key.keysym.sym == SDLK_KP_ENTER)
          e.text = "\n";
        else
          break;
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
              sdl->SDL_GetMouseState(&x, &y);
              SessionEvent up;
              up.type = SessionEvent::Type::Pointer;
              up.pointer = engine::PointerKind::Up;
              up.id = 0;
              w.ToScreen(x, y, &up.x, &up.y);
              w.buttonHeld = false;
              sink(up);
            }
            // Keys released elsewhere never come back as releases here.
            if (!e.value) {
              for (const std::string& name : w.keysHeld) {
                SessionEvent key;
                key.type = SessionEvent::Type::Key;
                key.text = name;
                key.value = false;
                sink(key);
              }
              w.keysHeld.clear();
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
  return open && !g_windowGone.load();
}

void Window::SetClipboard(const std::string& text) {
  sdl->SDL_SetClipboardText(text.c_str());
}

void Window::Present(const engine::Framebuffer& screen) {
  Impl& w = *impl_;
  if (screen.width() <= 0 || screen.height() <= 0 || g_windowGone.load()) return;
  if (!w.texture || w.textureWidth != screen.width() || w.textureHeight != screen.height()) {
    if (w.texture) sdl->SDL_DestroyTexture(w.texture);
    // Color32 is r, g, b, a in memory: SDL's byte-order RGBA.
    w.texture =
        sdl->SDL_CreateTexture(w.renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING,
                               screen.width(), screen.height());
    w.textureWidth = screen.width();
    w.textureHeight = screen.height();
    if (!w.texture) return;
  }
  sdl->SDL_UpdateTexture(w.texture, nullptr, screen.pixels().data(),
                         screen.width() * static_cast<int>(sizeof(engine::Color32)));
  sdl->SDL_RenderClear(w.renderer);
  sdl->SDL_RenderCopy(w.renderer, w.texture, nullptr, nullptr);
  sdl->SDL_RenderPresent(w.renderer);
}

}  // namespace apphost
