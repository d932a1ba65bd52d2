#include "host/presentation/presentation_lua.h"

#include "host/assets/atlas_manager.h"
#include "host/assets/resource_manager.h"
#include "host/extends/forwarding_exts.h"
#include "host/extends/listener_exts.h"
#include "host/extends/load_scene_ext.h"
#include "host/extends/no_drawing_ray_cast.h"
#include "host/extends/offset_exts.h"
#include "host/extends/timer_ext.h"
#include "host/presentation/scene_helper_types.h"
#include "host/services/location_manager.h"
#include "host/services/web_request_manager.h"
#include "host/services/www_manager.h"
#include "host/text/non_breaking_space_text.h"
#include "host/text/replace_emoji.h"
#include "host/text/text_set_max_width.h"
#include "host/text/under_line_text.h"
#include "platform/behaviortree/behavior_tree.h"
#include "platform/engine/assets/engine_types.h"
#include "platform/engine/core/serialized_fields.h"
#include "platform/sdk/reward_plugin.h"

namespace AppFramework {

void RegisterPresentationTypes(lua::State& L) {
  DeclareSceneDataTypes();
  RegisterCollectTypes(L);
  RegisterMapGridTypes(L);
  RegisterVisualEffectTypes(L);
  RegisterSceneHelperTypes(L);
}

void DeclareSceneDataTypes() {
  static bool done = false;
  if (done) return;
  done = true;
  using engine::SerializedTypes;
  engine::DeclareEngineTypes();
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

void DeclarePresentationTypes() {
  DeclareCollectTypes();
  DeclareMapGridTypes();
  DeclareVisualEffectTypes();
  DeclareSceneHelperTypes();
}

}  // namespace AppFramework
