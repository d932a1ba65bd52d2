// Tweens as scripts see them: the chainable Tween type (every setting returns the tween), the
// Ease, LoopType, PathType and PathMode tables, and the shortcuts on transforms and graphics.
//
//   transform:DOMove(Vector3.New(1, 2, 0), 0.5):SetEase(Ease.InOutQuad):SetDelay(0.2)
//       :OnComplete(function() ... end)
//   Tween.Kill(transform, true)
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/core/component.h"
#include "platform/engine/core/transform.h"
#include "platform/engine/ui/ui_image.h"
#include "platform/engine/ui/ui_text.h"
#include "platform/lua/class.h"
#include "platform/lua/engine_lua.h"
#include "platform/lua/engine_lua/engine_lua_private.h"
#include "platform/lua/tween_lua.h"
#include "platform/tween/shortcuts.h"
#include "platform/tween/tween.h"

namespace lua::engine_face {
namespace {

using engine::Color;
using engine::Transform;
using engine::Vector2;
using engine::Vector3;
using engine::Vector4;
using tween::Tween;
using TweenPtr = std::shared_ptr<Tween>;

// A script callback as a tween callback. Errors are logged by the call and the tween goes on.
Tween::Callback Callback(Function fn) {
  // An unset function becomes a null callback rather than a lambda around nothing, so the On...
  // settings can hand this result straight to the tween without a check of their own.
  if (!fn.IsSet()) return nullptr;
  // The lambda holds its own copy of fn, because the tween runs it long after the binding call
  // that received the function has returned. Anything the script function returns is dropped.
  return [fn]() mutable { fn.Call(); };
}

// A value tween through script getter and setter functions.
template <class T>
TweenPtr ScriptTo(Function getter, Function setter, T endValue, float duration) {
  // If the script getter gives no usable value, the tween reads T{} instead, for example 0 for a
  // float, so a bad getter makes the tween start from zero and not stop. Both lambdas copy their
  // function, since the tween outlives this call.
  auto get = [getter]() mutable { return getter.Invoke<T>().value_or(T{}); };
  // The setter is called with the value already typed as T, so a Color tween hands the script a
  // Color and a float tween a plain number.
  auto set = [setter](T v) mutable { setter.Call(v); };
  // T is named explicitly and has to match the type that the caller, To, picked by looking at
  // endValue.
  return tween::To<T>(get, set, endValue, duration);
}

// Pushes the field, tests it and pops it again, so the Lua stack is left as it was found. The
// lookup follows __index, so a field supplied by a metatable counts as present, and so does one
// holding false, as nil alone means absent. The value at idx must be indexable, or lua_getfield
// raises a Lua error; To checks for a table first.
bool HasField(lua_State* L, int idx, const char* name) {
  lua_getfield(L, idx, name);
  bool has = !lua_isnil(L, -1);
  lua_pop(L, 1);
  return has;
}

// Tween.To(getter, setter, endValue, duration): the kind of value follows endValue (a number, a
// Color, or a Vector2/3/4).
TweenPtr To(lua_State* L, Function getter, Function setter, const Value&, float duration) {
  // The unnamed Value parameter keeps the third argument's place so that duration is read from the
  // fourth. The end value itself is read from stack index 3, once its type is known. The numbers
  // given to ArgError are the same script positions.
  if (!getter.IsSet()) throw ArgError(1, "function");
  if (!setter.IsSet()) throw ArgError(2, "function");
  // lua_type looks at the real type, so a numeric string such as "5" is not taken as a number here
  // and ends in the argument error below.
  if (lua_type(L, 3) == LUA_TNUMBER)
    return ScriptTo<float>(getter, setter, static_cast<float>(lua_tonumber(L, 3)), duration);
  // HasField needs something it can index, so whatever is not a table has to be turned away before
  // the field tests.
  if (lua_type(L, 3) != LUA_TTABLE) throw ArgError(3, "number, Vector2, Vector3, Vector4 or Color");
  // The fields are tested from the most telling to the least, and the order matters. A table {x=1,
  // y=2, z=3, w=4} has both w and z; were z tested first, it would be tweened as a Vector3 and
  // lose its w. Color comes first, marked by r.
  if (HasField(L, 3, "r"))
    return ScriptTo<Color>(getter, setter, Stack<Color>::Get(L, 3), duration);
  if (HasField(L, 3, "w"))
    return ScriptTo<Vector4>(getter, setter, Stack<Vector4>::Get(L, 3), duration);
  if (HasField(L, 3, "z"))
    return ScriptTo<Vector3>(getter, setter, Stack<Vector3>::Get(L, 3), duration);
  // A table with none of r, w and z lands here, so {x=1, y=2} is a Vector2. No test for x or y is
  // made, which leaves a table lacking them to Stack<Vector2>::Get.
  return ScriptTo<Vector2>(getter, setter, Stack<Vector2>::Get(L, 3), duration);
}

// These tables supply the values that scripts pass to SetEase, SetLoops, DOPath and DOLocalPath.
void RegisterEnums(State& state) {
  // Kept in a named variable, unlike the other enums, because the loop adds its values one at a
  // time.
  Enum ease(state, "Engine", "Ease");
  // Casting the index relies on the Ease values running from 0 to kEaseCount - 1 without gaps.
  // Names come from EaseName, so a new ease needs no change here once the count and the names
  // cover it.
  for (int i = 0; i < tween::kEaseCount; ++i) {
    auto e = static_cast<tween::Ease>(i);
    ease.Value(tween::EaseName(e), e);
  }
  // The names of the remaining enums are written out by hand, so a new enumerator stays invisible
  // to scripts until it gets a line here.
  Enum(state, "Engine", "LoopType")
      .Value("Restart", tween::LoopType::Restart)
      .Value("Yoyo", tween::LoopType::Yoyo)
      .Value("Incremental", tween::LoopType::Incremental);
  Enum(state, "Engine", "PathType")
      .Value("Linear", tween::PathType::Linear)
      .Value("CatmullRom", tween::PathType::CatmullRom);
  Enum(state, "Engine", "PathMode")
      .Value("Ignore", tween::PathMode::Ignore)
      .Value("Full3D", tween::PathMode::Full3D)
      .Value("TopDown2D", tween::PathMode::TopDown2D)
      .Value("Sidescroller2D", tween::PathMode::Sidescroller2D);
}

// Each chainable lambda takes the shared pointer and returns that same pointer, so a chain works
// on one tween and shares its ownership. Restart, Complete and Kill return nothing and therefore
// end a chain.
void RegisterTween(State& state) {
  Class<Tween>(state, "Engine", "Tween")
      // --- settings, chainable ---
      .Method("SetEase",
              [](const TweenPtr& t, tween::Ease ease, std::optional<float> overshoot,
                 std::optional<float> period) {
                // A missing overshoot or period is passed on as 0, so SetEase cannot tell an
                // omitted argument from an explicit 0.
                t->SetEase(ease, overshoot.value_or(0), period.value_or(0));
                return t;
              })
      .Method("SetDelay",
              [](const TweenPtr& t, float seconds) {
                t->SetDelay(seconds);
                return t;
              })
      .Method("SetLoops",
              [](const TweenPtr& t, int loops, std::optional<tween::LoopType> type) {
                // SetLoops(3) means the same as SetLoops(3, LoopType.Restart).
                t->SetLoops(loops, type.value_or(tween::LoopType::Restart));
                return t;
              })
      .Method("SetSpeedBased",
              [](const TweenPtr& t, std::optional<bool> on) {
                // Called without an argument the setting is switched on; false has to be passed to
                // switch it off. SetAutoKill, SetRelative and SetOrientToPath follow the same
                // rule.
                t->SetSpeedBased(on.value_or(true));
                return t;
              })
      .Method("SetUpdate",
              [](const TweenPtr& t, bool ignoreTimeScale) {
                // Here the flag has no default, unlike in the neighbouring settings, so the script
                // has to state it.
                t->SetUpdate(ignoreTimeScale);
                return t;
              })
      .Method("SetTarget",
              [](const TweenPtr& t, engine::Object* target) {
                t->SetTarget(target);
                return t;
              })
      .Method("SetAutoKill",
              [](const TweenPtr& t, std::optional<bool> on) {
                t->SetAutoKill(on.value_or(true));
                return t;
              })
      .Method("SetRelative",
              [](const TweenPtr& t, std::optional<bool> on) {
                t->SetRelative(on.value_or(true));
                return t;
              })
      .Method("OnStart",
              [](const TweenPtr& t, Function fn) {
                // The four event settings go through Callback, which supplies the null callback
                // for an unset function.
                t->OnStart(Callback(std::move(fn)));
                return t;
              })
      .Method("OnUpdate",
              [](const TweenPtr& t, Function fn) {
                t->OnUpdate(Callback(std::move(fn)));
                return t;
              })
      .Method("OnComplete",
              [](const TweenPtr& t, Function fn) {
                t->OnComplete(Callback(std::move(fn)));
                return t;
              })
      .Method("OnKill",
              [](const TweenPtr& t, Function fn) {
                t->OnKill(Callback(std::move(fn)));
                return t;
              })
      // --- control ---
      .Method("Pause",
              [](const TweenPtr& t) {
                t->Pause();
                return t;
              })
      .Method("Play",
              [](const TweenPtr& t) {
                t->Play();
                return t;
              })
      .Method("Restart", [](const TweenPtr& t) { t->Restart(); })
      .Method("Complete", [](const TweenPtr& t) { t->Complete(); })
      .Method("Kill", [](const TweenPtr& t,
                         std::optional<bool> complete) { t->Kill(complete.value_or(false)); })
      // --- state ---
      .Method("IsActive", &Tween::IsActive)
      .Method("IsPlaying", &Tween::IsPlaying)
      .Method("IsComplete", &Tween::IsComplete)
      .Method("Duration", &Tween::Duration)
      .Method("Elapsed", &Tween::Elapsed)
      .Method("ElapsedPercentage", &Tween::ElapsedPercentage)
      .Method("CompletedLoops", &Tween::CompletedLoops)
      // --- by target, and value tweens through functions ---
      .StaticFunction("To", &To)
      .StaticFunction("Kill",
                      [](engine::Object* target, std::optional<bool> complete) {
                        // The count or result of tween::Kill goes back to the script as it is.
                        // Without the second argument the tweens are killed and not completed
                        // first.
                        return tween::Kill(target, complete.value_or(false));
                      })
      .StaticFunction(
          "KillAll",
          [](std::optional<bool> complete) { return tween::KillAll(complete.value_or(false)); })
      .StaticFunction("Complete",
                      [](engine::Object* target) {
                        // The manager looks tweens up by handle, so a null target has to be caught
                        // before handle() is called on it. It answers 0, as if nothing was
                        // completed.
                        return target ? tween::TweenManager::Current().Complete(target->handle())
                                      : 0;
                      })
      .StaticFunction("IsTweening",
                      [](engine::Object* target) {
                        // The && stops at a null target, which gives false without reading a
                        // handle.
                        return target &&
                               tween::TweenManager::Current().IsTweening(target->handle());
                      })
      .StaticFunction("TotalPlayingTweens",
                      [] { return tween::TweenManager::Current().PlayingCount(); });

  // Tween is named as the base, so a path tween also takes the settings and controls above, and
  // this call comes after the one that registers Tween. The inherited settings return a plain
  // TweenPtr, while SetOrientToPath returns the PathTween pointer.
  Class<tween::PathTween, Tween>(state, "Engine", "PathTween")
      .Method("SetOrientToPath",
              [](const std::shared_ptr<tween::PathTween>& t, std::optional<bool> on) {
                t->SetOrientToPath(on.value_or(true));
                return t;
              });
}

// Converts the more specific shared pointers of the tween functions to TweenPtr, so the lambdas
// that use it have Tween as their return type. The conversion shares ownership with the original
// pointer and makes no new tween.
TweenPtr Up(TweenPtr t) {
  return t;
}

void RegisterShortcuts(State& state) {
  using tween::PathMode;
  using tween::PathType;
  // DOScale is registered twice, so the kind of the end value picks the version:
  // transform:DOScale(2, 0.5) takes the number, transform:DOScale(Vector3.New(2, 1, 1), 0.5) the
  // vector.
  Extend<Transform>(state)
      .Method("DOMove",
              [](Transform* t, Vector3 end, float duration, std::optional<bool> snapping) {
                return Up(tween::DOMove(t, end, duration, snapping.value_or(false)));
              })
      .Method("DOLocalMove",
              [](Transform* t, Vector3 end, float duration, std::optional<bool> snapping) {
                return Up(tween::DOLocalMove(t, end, duration, snapping.value_or(false)));
              })
      .Method("DOScale", [](Transform* t, float end,
                            float duration) { return Up(tween::DOScale(t, end, duration)); })
      .Method("DOScale", [](Transform* t, Vector3 end,
                            float duration) { return Up(tween::DOScale(t, end, duration)); })
      .Method("DORotate", [](Transform* t, Vector3 end,
                             float duration) { return Up(tween::DORotate(t, end, duration)); })
      .Method("DOLocalRotate",
              [](Transform* t, Vector3 end, float duration) {
                return Up(tween::DOLocalRotate(t, end, duration));
              })
      .Method(
          "DOPath",
          [](Transform* t, std::vector<Vector3> path, float duration, std::optional<PathType> type,
             std::optional<PathMode> mode, std::optional<int> resolution) {
            // Returned without Up, so the pointer type of tween::DOPath reaches the binding
            // unchanged. With just a path and a duration, the path is Linear, in Full3D mode and
            // at the default resolution.
            return tween::DOPath(t, std::move(path), duration, type.value_or(PathType::Linear),
                                 mode.value_or(PathMode::Full3D),
                                 resolution.value_or(tween::kDefaultPathResolution));
          })
      .Method(
          "DOLocalPath",
          [](Transform* t, std::vector<Vector3> path, float duration, std::optional<PathType> type,
             std::optional<PathMode> mode, std::optional<int> resolution) {
            // The defaults repeat those of DOPath and should be changed together with them, or the
            // two shortcuts would treat the same short call differently.
            return tween::DOLocalPath(t, std::move(path), duration, type.value_or(PathType::Linear),
                                      mode.value_or(PathMode::Full3D),
                                      resolution.value_or(tween::kDefaultPathResolution));
          })
      .Method("DOKill", [](Transform* t, std::optional<bool> complete) {
        // Takes the same route as Tween.Kill(transform, complete), with the same default of false.
        return tween::Kill(t, complete.value_or(false));
      });

  // Graphics: images and texts, whichever registered class the script holds them by.
  Extend<engine::Component>(state)
      .Method("DOFade",
              [](engine::Component* c, float alpha, float duration) -> TweenPtr {
                // The script may hold the graphic as a plain Component, so its real type is found
                // at run time. The lambda spells out TweenPtr as its return type, which lets both
                // branches convert to it even if their own pointer types differ.
                if (auto* image = dynamic_cast<engine::UI::Image*>(c))
                  return tween::DOFade(image, alpha, duration);
                if (auto* text = dynamic_cast<engine::UI::Text*>(c))
                  return tween::DOFade(text, alpha, duration);
                // A null component fails both casts as well and is reported with this same error.
                throw Error("DOFade needs an Image or a Text");
              })
      .Method("DOColor", [](engine::Component* c, Color color, float duration) -> TweenPtr {
        // Follows the same pattern as DOFade, so support for another kind of graphic has to be
        // added in both places.
        if (auto* image = dynamic_cast<engine::UI::Image*>(c))
          return tween::DOColor(image, color, duration);
        if (auto* text = dynamic_cast<engine::UI::Text*>(c))
          return tween::DOColor(text, color, duration);
        throw Error("DOColor needs an Image or a Text");
      });
}

}  // namespace

// The enums come first because the method signatures of the later steps use them, and Tween comes
// before the shortcuts that return it.
void RegisterTweens(State& state) {
  RegisterEnums(state);
  RegisterTween(state);
  RegisterShortcuts(state);
}

}  // namespace lua::engine_face
