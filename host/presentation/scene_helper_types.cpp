#include "host/presentation/scene_helper_types.h"

#include "host/presentation/collider2d_button_image.h"
#include "host/presentation/fixed_nest_scroll_rect.h"
#include "host/presentation/game_event.h"
#include "host/presentation/horizontal_fov_lock.h"
#include "host/presentation/map_grids.h"
#include "host/presentation/position_sign.h"
#include "host/presentation/refer_game_objects.h"
#include "host/presentation/screen_adjust.h"
#include "platform/engine/assets/data_asset.h"
#include "platform/engine/core/persistent_call.h"
#include "platform/engine/core/serialized_fields.h"

namespace AppFramework {

void DeclareMapGridTypes() {
  static bool done = false;
  if (done) return;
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
  SerializedTypes::DeclareEngineTypes();
  engine::DataAssetTypes::Declare<GameEvent>("GameEvent");
  SerializedTypes::Declare<GameEventListener>("GameEventListener");
  SerializedTypes::Declare<ReferGameObjects>("ReferGameObjects");
  SerializedTypes::Declare<ScreenAdjust>("ScreenAdjust");
  SerializedTypes::Declare<HorizontalFOVLock>("HorizontalFOVLock");
  SerializedTypes::Declare<ShowCameraHorizontalFOV>("ShowCameraHorizontalFOV");
  SerializedTypes::Declare<Collider2DButtonImage>("Collider2DButtonImage");
  SerializedTypes::Declare<FixedNestScrollRect>("FixedNestScrollRect");

  // Responses may forward an event to another listener in the file.
  using engine::CallArgKind;
  using engine::CallArgument;
  auto listener = [](engine::Object& o) -> GameEventListener& {
    return static_cast<GameEventListener&>(o);
  };
  engine::InvokableMethods::Register("GameEventListener", "OnEventRaised", CallArgKind::Void,
                                     [listener](engine::Object& o, const CallArgument&) {
                                       listener(o).OnEventRaised();
                                     });
  engine::InvokableMethods::Register(
      "GameEventListener", "OnEventRaised", CallArgKind::String,
      [listener](engine::Object& o, const CallArgument& a) { listener(o).OnEventRaised(a.stringValue); });
  engine::InvokableMethods::Register(
      "GameEventListener", "OnEventRaised", CallArgKind::Int,
      [listener](engine::Object& o, const CallArgument& a) {
        listener(o).OnEventRaised(static_cast<int>(a.intValue));
      });
  engine::InvokableMethods::Register(
      "GameEventListener", "OnEventRaised", CallArgKind::Bool,
      [listener](engine::Object& o, const CallArgument& a) { listener(o).OnEventRaised(a.boolValue); });
  engine::InvokableMethods::Register(
      "GameEventListener", "OnEventRaised", CallArgKind::Float,
      [listener](engine::Object& o, const CallArgument& a) {
        listener(o).OnEventRaised(static_cast<float>(a.floatValue));
      });
  engine::InvokableMethods::Register(
      "GameEventListener", "OnEventRaised", CallArgKind::Object,
      [listener](engine::Object& o, const CallArgument& a) {
        listener(o).OnEventRaised(engine::Object::Resolve(a.objectValue));
      });
}

}  // namespace AppFramework
