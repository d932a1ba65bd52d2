/*
 * Tells the scene-data registries which component types, which data asset and which
 * persistent-call targets exist, so that a reader can build them by name. Two entry points each
 * guard their work with a static flag, so repeated calls cost nothing and register nothing twice.
 * The scene helper entry first declares the engine's types, then its own, and then adds the
 * callable methods: the "lua:" prefix on GameObject and the OnEventRaised variants. Those
 * callbacks run later, when a response fires, and get their target and argument from the caller.
 */
#include "host/presentation/scene_helper_types.h"

#include "host/extends/load_scene_ext.h"
#include "host/presentation/collider2d_button_image.h"
#include "host/presentation/fixed_nest_scroll_rect.h"
#include "host/presentation/game_event.h"
#include "host/presentation/horizontal_fov_lock.h"
#include "host/presentation/map_grids.h"
#include "host/presentation/position_sign.h"
#include "host/presentation/refer_game_objects.h"
#include "host/presentation/screen_adjust.h"
#include "platform/engine/assets/data_asset.h"
#include "platform/engine/assets/engine_types.h"
#include "platform/engine/core/persistent_call.h"
#include "platform/engine/core/serialized_fields.h"
#include "platform/engine/base/log.h"
#include "platform/lua/reference.h"

namespace AppFramework {
namespace {

using engine::CallArgKind;
using engine::CallArgument;

// "lua:<name>" on a GameObject: the function <name> of the table its LuaTableExt holds, called
// with the table and the value. Declared with the types so the packer accepts such calls too.
void RegisterLuaSlots() {
  // The callback receives the part after the prefix as `name`. For example, "lua:OnPick" with the
  // Int argument 3 looks up OnPick and calls it as OnPick(table, 3).
  engine::InvokableMethods::RegisterPrefix(
      "GameObject",
      "lua:", [](engine::Object& target, std::string_view name, const CallArgument& arg) {
        // Unchecked downcast: it relies on the prefix being registered under "GameObject".
        auto& go = static_cast<engine::GameObject&>(target);
        auto* ext = go.GetComponent<Extends::LuaTableExt>();
        const lua::Table table = ext ? ext->luatable() : lua::Table();
        // Without a LuaTableExt both the table and the function stay empty, so the single IsAlive
        // test below covers a missing component as well as a missing function.
        lua::Function fn = ext ? table.GetLuaFunction(name) : lua::Function();
        if (!fn.IsAlive()) {
          engine::Log::Error("persistent call lua:" + std::string(name) + ": '" + go.name() +
                             "' has no Lua table with a function " + std::string(name));
          return;
        }
        if (!fn.BeginPCall()) return;
        // The table goes first and takes the place of self, so a Lua function defined with a colon
        // receives the value as its first named parameter.
        fn.Push(table);
        switch (arg.kind) {
          // A Void call passes the table alone.
          case CallArgKind::Void:
            break;
          case CallArgKind::Int:
            // Integers are passed as doubles, which are exact up to 2^53 in magnitude.
            fn.Push(static_cast<double>(arg.intValue));
            break;
          case CallArgKind::Float:
            fn.Push(arg.floatValue);
            break;
          case CallArgKind::String:
            fn.Push(arg.stringValue);
            break;
          case CallArgKind::Bool:
            fn.Push(arg.boolValue);
            break;
          case CallArgKind::Object:
            // The argument carries a handle, resolved only when the call is made, so the script
            // gets the object as it stands at that moment.
            fn.Push(engine::Object::Resolve(arg.objectValue));
            break;
        }
        fn.PCall();
        fn.EndPCall();
      });
}

}  // namespace

void DeclareMapGridTypes() {
  static bool done = false;
  if (done) return;
  // Set before the declarations, so a nested call returns at once.
  done = true;
  engine::SerializedTypes::Declare<MapGrids>("MapGrids");
  engine::SerializedTypes::Declare<PositionSign>("PositionSign");
}

void DeclareSceneHelperTypes() {
  static bool done = false;
  if (done) return;
  done = true;
  using engine::SerializedTypes;
  // The engine's own methods (GameObject.SetActive) answer responses made at run time too.
  engine::DeclareEngineTypes();
  // GameEvent goes into the data asset registry; the types after it are components and go into the
  // serialized type registry.
  engine::DataAssetTypes::Declare<GameEvent>("GameEvent");
  SerializedTypes::Declare<GameEventListener>("GameEventListener");
  SerializedTypes::Declare<ReferGameObjects>("ReferGameObjects");
  SerializedTypes::Declare<ScreenAdjust>("ScreenAdjust");
  SerializedTypes::Declare<HorizontalFOVLock>("HorizontalFOVLock");
  SerializedTypes::Declare<ShowCameraHorizontalFOV>("ShowCameraHorizontalFOV");
  SerializedTypes::Declare<Collider2DButtonImage>("Collider2DButtonImage");
  SerializedTypes::Declare<FixedNestScrollRect>("FixedNestScrollRect");

  RegisterLuaSlots();
  // Responses may forward an event to another listener in the file.
  auto listener = [](engine::Object& o) -> GameEventListener& {
    // Unchecked as well: the callbacks below are registered under "GameEventListener" and must be
    // given such an object.
    return static_cast<GameEventListener&>(o);
  };
  // The same method name is registered once per argument kind, and the kind selects the
  // OnEventRaised overload. The Void entry ignores its argument.
  engine::InvokableMethods::Register(
      "GameEventListener", "OnEventRaised", CallArgKind::Void,
      [listener](engine::Object& o, const CallArgument&) { listener(o).OnEventRaised(); });
  engine::InvokableMethods::Register("GameEventListener", "OnEventRaised", CallArgKind::String,
                                     [listener](engine::Object& o, const CallArgument& a) {
                                       listener(o).OnEventRaised(a.stringValue);
                                     });
  engine::InvokableMethods::Register("GameEventListener", "OnEventRaised", CallArgKind::Int,
                                     [listener](engine::Object& o, const CallArgument& a) {
                                       // The cast selects the int overload; a value outside the
                                       // int range does not survive it.
                                       listener(o).OnEventRaised(static_cast<int>(a.intValue));
                                     });
  engine::InvokableMethods::Register("GameEventListener", "OnEventRaised", CallArgKind::Bool,
                                     [listener](engine::Object& o, const CallArgument& a) {
                                       listener(o).OnEventRaised(a.boolValue);
                                     });
  engine::InvokableMethods::Register("GameEventListener", "OnEventRaised", CallArgKind::Float,
                                     [listener](engine::Object& o, const CallArgument& a) {
                                       // The cast selects the float overload, at float precision.
                                       listener(o).OnEventRaised(static_cast<float>(a.floatValue));
                                     });
  engine::InvokableMethods::Register(
      "GameEventListener", "OnEventRaised", CallArgKind::Object,
      [listener](engine::Object& o, const CallArgument& a) {
        listener(o).OnEventRaised(engine::Object::Resolve(a.objectValue));
      });
}

}  // namespace AppFramework
