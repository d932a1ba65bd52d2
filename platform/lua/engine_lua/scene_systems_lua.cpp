// Input, views, renderers, animation and particles as scripts see them.
#include <optional>

#include "platform/engine/core/animation.h"
#include "platform/engine/core/particle_system.h"
#include "platform/engine/device/input.h"
#include "platform/engine/render/renderer.h"
#include "platform/lua/class.h"
#include "platform/lua/engine_lua.h"
#include "platform/lua/engine_lua/engine_lua_private.h"

namespace lua::engine_face {

// Registers the script classes for input, renderers, animation and particles. Plain entries
// forward to an engine getter, setter or method; lambdas step in where a public field is read or
// written, an enum becomes a number, or an asset has to cross with shared ownership. Renderer is
// registered before the two classes that derive from it, and the component types are registered at
// the end, once their classes exist.
void RegisterSceneSystems(State& state) {
  using namespace engine;
  // Touch.phase below reports the enumerator's integer value, so a phase added to the engine needs
  // an entry here for scripts to have a name for it.
  Enum(state, "Engine", "TouchPhase")
      .Value("Began", TouchPhase::Began)
      .Value("Moved", TouchPhase::Moved)
      .Value("Stationary", TouchPhase::Stationary)
      .Value("Ended", TouchPhase::Ended)
      .Value("Canceled", TouchPhase::Canceled);
  // The phase getter takes the touch by shared_ptr, as the AnimationClip bindings do, where
  // component bindings take a raw pointer. A touch that a script holds on to therefore stays a
  // valid object.
  Class<Touch>(state, "Engine", "Touch")
      .Property("fingerId", &Touch::fingerId)
      .Property("position", &Touch::position)
      .Property("deltaPosition", &Touch::deltaPosition)
      .Property("phase",
                [](const std::shared_ptr<Touch>& t) { return static_cast<int>(t->phase); });
  // The three key functions go through lambdas that fix the argument to a string, so scripts
  // identify keys by name. The mouse functions are bound directly and keep the engine's own
  // parameter.
  Class<Input>(state, "Engine", "Input")
      .Doc("Pointer, touch, keyboard and acceleration state of the current frame")
      .StaticFunction("GetTouch", &Input::GetTouch)
      .StaticProperty("acceleration", &Input::acceleration)
      .StaticProperty("touchCount", &Input::touchCount)
      .StaticProperty("mousePosition", &Input::mousePosition)
      .StaticFunction("GetMouseButton", &Input::GetMouseButton)
      .StaticFunction("GetMouseButtonDown", &Input::GetMouseButtonDown)
      .StaticFunction("GetMouseButtonUp", &Input::GetMouseButtonUp)
      .StaticFunction("GetKey", [](std::string name) { return Input::GetKey(name); })
      .StaticFunction("GetKeyDown", [](std::string name) { return Input::GetKeyDown(name); })
      .StaticFunction("GetKeyUp", [](std::string name) { return Input::GetKeyUp(name); })
      .StaticProperty("anyKey", &Input::anyKey)
      .StaticProperty("anyKeyDown", &Input::anyKeyDown);
  // isVisible and sortingOrder are declared once here and inherited by SpriteRenderer and
  // MeshRenderer. Only sortingOrder has a setter.
  Class<Renderer, Behaviour>(state, "Engine", "Renderer")
      .Property("isVisible", &Renderer::isVisible)
      .Property("sortingOrder", &Renderer::sortingOrder, &Renderer::set_sortingOrder);
  // Sprites and materials leave as OwnedObject and come in as OwnedArg, so the script's value and
  // the renderer share ownership instead of passing raw pointers. sharedMaterial and material go
  // to separate engine accessors, so keep the pairs apart when editing.
  Class<SpriteRenderer, Renderer>(state, "Engine", "SpriteRenderer")
      .Property("size", &SpriteRenderer::size, &SpriteRenderer::set_size)
      .Property("color", &SpriteRenderer::color, &SpriteRenderer::set_color)
      .Property(
          "sprite", [](SpriteRenderer* r) { return OwnedObject{r->sprite()}; },
          [](SpriteRenderer* r, OwnedArg<Sprite> s) { r->set_sprite(s.object); })
      .Property("flipX", &SpriteRenderer::flipX, &SpriteRenderer::set_flipX)
      .Property("flipY", &SpriteRenderer::flipY, &SpriteRenderer::set_flipY)
      .Property(
          "sharedMaterial", [](SpriteRenderer* r) { return OwnedObject{r->sharedMaterial()}; },
          [](SpriteRenderer* r, OwnedArg<Material> m) { r->set_sharedMaterial(m.object); })
      .Property(
          "material", [](SpriteRenderer* r) { return OwnedObject{r->material()}; },
          [](SpriteRenderer* r, OwnedArg<Material> m) { r->set_material(m.object); })
      .Property("bounds", &SpriteRenderer::bounds);
  Class<MeshRenderer, Renderer>(state, "Engine", "MeshRenderer")
      .Method("SetLocalBounds", [](MeshRenderer* r, Vector3 center, Vector3 size) {
        r->set_localBounds(Bounds(center, size));
      });
  // Clips are created by scripts and held by shared_ptr. AddClip receives that same shared_ptr, so
  // a clip's life is not tied to the Lua value that first held it.
  Class<AnimationClip>(state, "Engine", "AnimationClip")
      .Constructor([] { return std::make_shared<AnimationClip>(); })
      .Property("name", &AnimationClip::name)
      .Property("length", [](const std::shared_ptr<AnimationClip>& c) { return c->length(); })
      .Property(
          "loop",
          [](const std::shared_ptr<AnimationClip>& c) { return c->wrapMode == WrapMode::Loop; },
          [](const std::shared_ptr<AnimationClip>& c, bool loop) {
            // Turning loop off writes Once, whatever mode the clip had before. The getter likewise
            // reports false for each mode other than Loop.
            c->wrapMode = loop ? WrapMode::Loop : WrapMode::Once;
          })
      // SetCurve(property, {t0, v0, t1, v1, ...})
      .Method("SetCurve",
              [](const std::shared_ptr<AnimationClip>& c, std::string property,
                 std::vector<float> flat) {
                std::vector<Keyframe> keys;
                // Times and values alternate, two numbers to a key: {0, 1, 0.5, 3} gives the keys
                // (0, 1) and (0.5, 3). The i + 1 bound keeps the second read inside the array, so
                // a trailing odd number is dropped and an empty array gives no keys. Writing it as
                // size() - 1 would wrap around on an empty array.
                for (size_t i = 0; i + 1 < flat.size(); i += 2)
                  keys.push_back({flat[i], flat[i + 1]});
                // A false result becomes a Lua error that names the property, so a misspelt name
                // shows up at the call and not as an animation that silently does nothing.
                if (!c->SetCurve(property, std::move(keys)))
                  throw Error("SetCurve: '" + property + "' cannot be animated");
              })
      .Method("AddEvent", [](const std::shared_ptr<AnimationClip>& c, float time, std::string fn,
                             std::optional<std::string> param) {
        // An omitted parameter is stored as an empty string, so an event cannot tell nil from "".
        c->AddEvent({time, std::move(fn), param.value_or("")});
      });
  Class<Animation, Behaviour>(state, "Engine", "Animation")
      .Method("AddClip", [](Animation* a, std::shared_ptr<AnimationClip> c,
                            std::string name) { a->AddClip(c, name); })
      .Method("Play",
              [](Animation* a, std::optional<std::string> name) {
                // Without a name the overload with no arguments is called; no empty clip name is
                // passed on.
                return name ? a->Play(*name) : a->Play();
              })
      .Method("Stop", &Animation::Stop)
      .Property("isPlaying", &Animation::isPlaying)
      .Property(
          "playAutomatically", [](Animation* a) { return a->playAutomatically; },
          [](Animation* a, bool v) { a->playAutomatically = v; });
  // The writable settings are plain fields of main and emission. A script's write goes straight
  // into the struct, with no setter to check the value or react to it, so validation would have to
  // be added in these lambdas. The playback state and counters are read through methods and have
  // no setter.
  Class<ParticleSystem, Behaviour>(state, "Engine", "ParticleSystem")
      .Method("Play", &ParticleSystem::Play)
      .Method("Stop", &ParticleSystem::Stop)
      .Method("Clear", &ParticleSystem::Clear)
      .Method("Emit", &ParticleSystem::Emit)
      .Property("isPlaying", &ParticleSystem::isPlaying)
      .Property("isStopped", &ParticleSystem::isStopped)
      .Property("particleCount", &ParticleSystem::particleCount)
      .Property("time", &ParticleSystem::time)
      .Property(
          "duration", [](ParticleSystem* p) { return p->main.duration; },
          [](ParticleSystem* p, float v) { p->main.duration = v; })
      .Property(
          "loop", [](ParticleSystem* p) { return p->main.loop; },
          [](ParticleSystem* p, bool v) { p->main.loop = v; })
      .Property(
          "startLifetime", [](ParticleSystem* p) { return p->main.startLifetime; },
          [](ParticleSystem* p, float v) { p->main.startLifetime = v; })
      .Property(
          "playOnAwake", [](ParticleSystem* p) { return p->main.playOnAwake; },
          [](ParticleSystem* p, bool v) { p->main.playOnAwake = v; })
      .Property(
          "emissionEnabled", [](ParticleSystem* p) { return p->emission.enabled; },
          [](ParticleSystem* p, bool v) { p->emission.enabled = v; })
      .Property(
          "rateOverTime", [](ParticleSystem* p) { return p->emission.rateOverTime; },
          [](ParticleSystem* p, float v) { p->emission.rateOverTime = v; });
  // Each type listed has its Class registration above, and a new component needs both. The base
  // Renderer is included beside its derived classes, so scripts can name it as a component type
  // too.
  RegisterComponentType<SpriteRenderer>(state);
  RegisterComponentType<MeshRenderer>(state);
  RegisterComponentType<Renderer>(state);
  RegisterComponentType<Animation>(state);
  RegisterComponentType<ParticleSystem>(state);
}

}  // namespace lua::engine_face
