/*
 * Ties the type names used in scene data to the C++ types behind them, and registers the methods
 * that stored calls may invoke by name. DeclareSceneDataTypes is the widest entry and reaches the
 * others through DeclarePresentationTypes; the smaller functions each cover one family. Static
 * flags make three of the functions run their body only once. The calls registered here end either
 * in a GameEventListener method or, with the lua: prefix, in a function of a GameObject's Lua
 * table.
 */
#include "host/presentation/scene_data_types.h"

#include "host/assets/atlas_manager.h"
#include "host/assets/resource_manager.h"
#include "host/extends/forwarding_exts.h"
#include "host/extends/listener_exts.h"
#include "host/extends/load_scene_ext.h"
#include "host/extends/no_drawing_ray_cast.h"
#include "host/extends/offset_exts.h"
#include "host/extends/timer_ext.h"
#include "host/presentation/animation_clip_2d.h"
#include "host/presentation/collect.h"
#include "host/presentation/collider2d_button_image.h"
#include "host/presentation/fixed_nest_scroll_rect.h"
#include "host/presentation/game_event.h"
#include "host/presentation/horizontal_fov_lock.h"
#include "host/presentation/map_grids.h"
#include "host/presentation/mirror.h"
#include "host/presentation/position_sign.h"
#include "host/presentation/refer_game_objects.h"
#include "host/presentation/renderer_shadow_toggle.h"
#include "host/presentation/screen_adjust.h"
#include "host/presentation/variants.h"
#include "host/presentation/white_flash.h"
#include "host/services/location_manager.h"
#include "host/services/web_request_manager.h"
#include "host/services/www_manager.h"
#include "host/text/non_breaking_space_text.h"
#include "host/text/replace_emoji.h"
#include "host/text/text_set_max_width.h"
#include "host/text/under_line_text.h"
#include "platform/behaviortree/behavior_tree.h"
#include "platform/engine/assets/data_asset.h"
#include "platform/engine/assets/engine_types.h"
#include "platform/engine/base/log.h"
#include "platform/engine/core/persistent_call.h"
#include "platform/engine/core/serialized_fields.h"
#include "platform/lua/reference.h"
#include "platform/sdk/reward_plugin.h"

namespace AppFramework {
namespace {

using engine::CallArgKind;
using engine::CallArgument;

// "lua:<name>" on a GameObject: the function <name> of the table its LuaTableExt holds, called
// with the table and the value. Declared with the types so the packer accepts such calls too.
void RegisterLuaSlots() {
  // The part after the prefix is the function's name: lua:Open with the int 3 ends as a call of
  // the table's Open with the table and 3.
  engine::InvokableMethods::RegisterPrefix(
      "GameObject",
      "lua:", [](engine::Object& target, std::string_view name, const CallArgument& arg) {
        // The cast relies on the prefix being registered for GameObject targets.
        auto& go = static_cast<engine::GameObject&>(target);
        auto* ext = go.GetComponent<Extends::LuaTableExt>();
        // Without the component both values stay default-built, so the one IsAlive test below
        // covers a missing component and a missing function alike.
        const lua::Table table = ext ? ext->luatable() : lua::Table();
        lua::Function fn = ext ? table.GetLuaFunction(name) : lua::Function();
        if (!fn.IsAlive()) {
          engine::Log::Error("persistent call lua:" + std::string(name) + ": '" + go.name() +
                             "' has no Lua table with a function " + std::string(name));
          return;
        }
        // Arguments are pushed only between a successful BeginPCall and PCall, so a failed begin
        // leaves at once.
        if (!fn.BeginPCall()) return;
        // The table goes first as self, so a function declared with a colon receives the value as
        // its first named parameter.
        fn.Push(table);
        switch (arg.kind) {
          // A call without a value passes the table alone.
          case CallArgKind::Void:
            break;
          case CallArgKind::Int:
            // Passed as a double, which holds whole numbers exactly up to 2^53.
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
            // The handle is resolved when the call is made, not when it was stored, so the
            // function sees the object's state at that moment.
            fn.Push(engine::Object::Resolve(arg.objectValue));
            break;
        }
        fn.PCall();
        // Closes what BeginPCall opened. The function's results are not read, so a response cannot
        // hand anything back to whoever raised it.
        fn.EndPCall();
      });
}

}  // namespace

void DeclareMapGridTypes() {
  static bool done = false;
  if (done) return;
  // Set before the work, so that a nested call returns at once instead of declaring again.
  done = true;
  engine::SerializedTypes::Declare<MapGrids>("MapGrids");
  engine::SerializedTypes::Declare<PositionSign>("PositionSign");
}

// Besides declaring types, this sets up the calls that event responses make. The flag therefore
// also keeps the lua: prefix and the listener methods from being registered a second time.
void DeclareSceneHelperTypes() {
  static bool done = false;
  if (done) return;
  done = true;
  using engine::SerializedTypes;
  // The engine's own methods (GameObject.SetActive) answer responses made at run time too.
  engine::DeclareEngineTypes();
  // GameEvent is declared as a data asset, while its listener is an ordinary scene type.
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
    // The cast is unchecked; it holds because each method that uses it is registered under
    // GameEventListener.
    return static_cast<GameEventListener&>(o);
  };
  // The same method name is registered once per argument kind, and each registration forwards to
  // the OnEventRaised overload for its kind. A new overload needs its own registration here before
  // stored calls can use it.
  engine::InvokableMethods::Register(
      "GameEventListener", "OnEventRaised", CallArgKind::Void,
      [listener](engine::Object& o, const CallArgument&) { listener(o).OnEventRaised(); });
  engine::InvokableMethods::Register("GameEventListener", "OnEventRaised", CallArgKind::String,
                                     [listener](engine::Object& o, const CallArgument& a) {
                                       listener(o).OnEventRaised(a.stringValue);
                                     });
  engine::InvokableMethods::Register("GameEventListener", "OnEventRaised", CallArgKind::Int,
                                     [listener](engine::Object& o, const CallArgument& a) {
                                       // The explicit cast makes the int overload an exact match,
                                       // where the bool and float ones could otherwise compete.
                                       listener(o).OnEventRaised(static_cast<int>(a.intValue));
                                     });
  engine::InvokableMethods::Register("GameEventListener", "OnEventRaised", CallArgKind::Bool,
                                     [listener](engine::Object& o, const CallArgument& a) {
                                       listener(o).OnEventRaised(a.boolValue);
                                     });
  engine::InvokableMethods::Register("GameEventListener", "OnEventRaised", CallArgKind::Float,
                                     [listener](engine::Object& o, const CallArgument& a) {
                                       listener(o).OnEventRaised(static_cast<float>(a.floatValue));
                                     });
  engine::InvokableMethods::Register(
      "GameEventListener", "OnEventRaised", CallArgKind::Object,
      [listener](engine::Object& o, const CallArgument& a) {
        // The listener is given the resolved object rather than the handle kept in the stored
        // argument.
        listener(o).OnEventRaised(engine::Object::Resolve(a.objectValue));
      });
}

// There is no once-flag here, so a direct second call declares both types again.
void DeclareCollectTypes() {
  engine::SerializedTypes::Declare<RandomRangeCollect>("RandomRangeCollect");
  engine::SerializedTypes::Declare<RandomSpeedCollect>("RandomSpeedCollect");
}

void DeclareVisualEffectTypes() {
  engine::SerializedTypes::Declare<WhiteFlash>("WhiteFlash");
  engine::SerializedTypes::Declare<Mirror>("Mirror");
  engine::SerializedTypes::Declare<Variants>("Variants");
  engine::SerializedTypes::Declare<AnimationClip2DPlay>("AnimationClip2DPlay");
  engine::SerializedTypes::Declare<RendererShadowToggle>("RendererShadowToggle");
  // An asset, so it goes to DataAssetTypes; the component that plays it is declared with the scene
  // types above.
  engine::DataAssetTypes::Declare<AnimationClip2D>("AnimationClip2D");
}

void DeclareSceneDataTypes() {
  static bool done = false;
  if (done) return;
  done = true;
  using engine::SerializedTypes;
  // DeclareSceneHelperTypes, reached through the next line, calls this as well, so it has to
  // tolerate being run more than once.
  engine::DeclareEngineTypes();
  // Covers the components of host/presentation; the list below adds those from text, services,
  // assets, extends and the platform.
  DeclarePresentationTypes();
  SerializedTypes::Declare<bt::BehaviorTree>("BehaviorTree");
  SerializedTypes::Declare<sdk::RewardPluginReceiver>("RewardPluginReceiver");
  SerializedTypes::Declare<UnderLineText>("UnderLineText");
  SerializedTypes::Declare<NonBreakingSpaceText>("NonBreakingSpaceText");
  SerializedTypes::Declare<TextSetMaxWidth>("TextSetMaxWidth");
  SerializedTypes::Declare<replaceEmoji>("replaceEmoji");
  SerializedTypes::Declare<LocationManager>("LocationManager");
  SerializedTypes::Declare<WebRequestManager>("WebRequestManager");
  SerializedTypes::Declare<WWWManager>("WWWManager");
  SerializedTypes::Declare<AtlasManager>("AtlasManager");
  SerializedTypes::Declare<ResourceManager>("ResourceManager");
  // The declared names leave out the Extends namespace. Each string stands apart from the C++
  // name, so renaming a class does not by itself call for a new string, and changing the string
  // changes the name that scene data has to use.
  SerializedTypes::Declare<Extends::UpdateExt>("UpdateExt");
  SerializedTypes::Declare<Extends::LateUpdateExt>("LateUpdateExt");
  SerializedTypes::Declare<Extends::FixedUpdateExt>("FixedUpdateExt");
  SerializedTypes::Declare<Extends::AccelerationExt>("AccelerationExt");
  SerializedTypes::Declare<Extends::CollisionExt>("CollisionExt");
  SerializedTypes::Declare<Extends::Collision2DExt>("Collision2DExt");
  SerializedTypes::Declare<Extends::TriggerExt>("TriggerExt");
  SerializedTypes::Declare<Extends::Trigger2DExt>("Trigger2DExt");
  SerializedTypes::Declare<Extends::PointerExt>("PointerExt");
  SerializedTypes::Declare<Extends::DragExt>("DragExt");
  SerializedTypes::Declare<Extends::DropExt>("DropExt");
  SerializedTypes::Declare<Extends::VisibleExt>("VisibleExt");
  SerializedTypes::Declare<Extends::CommonExt>("CommonExt");
  SerializedTypes::Declare<Extends::AnimationExt>("AnimationExt");
  SerializedTypes::Declare<Extends::StartExt>("StartExt");
  SerializedTypes::Declare<Extends::OnDestroyExt>("OnDestroyExt");
  SerializedTypes::Declare<Extends::TimerExt>("TimerExt");
  SerializedTypes::Declare<Extends::LoadSceneExt>("LoadSceneExt");
  SerializedTypes::Declare<Extends::LuaTableExt>("LuaTableExt");
  SerializedTypes::Declare<Extends::NoDrawingRayCast>("NoDrawingRayCast");
  SerializedTypes::Declare<Extends::PositionOffectExt>("PositionOffectExt");
  SerializedTypes::Declare<Extends::RotationOffectExt>("RotationOffectExt");
  SerializedTypes::Declare<Extends::ScaleOffectExt>("ScaleOffectExt");
}

// Has no flag of its own: the map grid and scene helper steps guard themselves, while the collect
// and visual effect steps declare again on each call. Coming through DeclareSceneDataTypes, whose
// flag is set first, it runs once.
void DeclarePresentationTypes() {
  DeclareCollectTypes();
  DeclareMapGridTypes();
  DeclareVisualEffectTypes();
  DeclareSceneHelperTypes();
}

}  // namespace AppFramework
