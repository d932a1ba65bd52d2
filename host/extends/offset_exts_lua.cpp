// The offset behaviours and their offset-type enums as scripts see them.
#include "host/extends/extends_lua_private.h"

#include "host/extends/game_object_ext.h"
#include "host/extends/offset_exts.h"
#include "platform/lua/class.h"
#include "platform/lua/engine_lua.h"

namespace Extends {

using engine::Behaviour;
using GOE = GameObjectExt;

void RegisterOffsetExts(lua::State& L) {
  // These are the name tables the classes also hand out through EnumNamesOf, so a new mode added
  // to a table reaches scripts without a change here.
  lua::Enum(L, "Extends", "PositionOffsetType").Values(PositionOffectExt::kOffsetTypeNames);
  lua::Enum(L, "Extends", "RotationOffsetType").Values(RotationOffectExt::kOffsetTypeNames);
  lua::Enum(L, "Extends", "ScaleOffsetType").Values(ScaleOffectExt::kOffsetTypeNames);
  // Scripts get mOt as a plain integer through a getter alone; the mode is meant to change
  // together with its target and parameters. The numbers belong to each class's own enum: 2 is
  // Follow here but Forward for RotationOffectExt. The other fields are bound directly, and since
  // Refresh reads them anew each time, a changed mSpeed or mOffest counts from the next refresh.
  lua::Class<PositionOffectExt, Behaviour>(L, "Extends", "PositionOffectExt")
      .StaticFunction("getPositionOffectExt", &GOE::getPositionOffectExt)
      .Property("mOt", [](PositionOffectExt* p) { return static_cast<int>(p->mOt); })
      .Property("mOffest", &PositionOffectExt::mOffest)
      .Property("mSpeed", &PositionOffectExt::mSpeed)
      .Property("mLimitDist", &PositionOffectExt::mLimitDist)
      .Property("mRefresh_inLateUpdate", &PositionOffectExt::mRefresh_inLateUpdate);
  lua::Class<RotationOffectExt, Behaviour>(L, "Extends", "RotationOffectExt")
      .StaticFunction("getRotationOffectExt", &GOE::getRotationOffectExt)
      .Property("mOt", [](RotationOffectExt* p) { return static_cast<int>(p->mOt); })
      .Property("mLocalFollow", &RotationOffectExt::mLocalFollow)
      .Property("mRefresh_inLateUpdate", &RotationOffectExt::mRefresh_inLateUpdate);
  lua::Class<ScaleOffectExt, Behaviour>(L, "Extends", "ScaleOffectExt")
      .StaticFunction("getScaleOffectExt", &GOE::getScaleOffectExt)
      .Property("mOt", [](ScaleOffectExt* p) { return static_cast<int>(p->mOt); })
      .Property("mOffest", &ScaleOffectExt::mOffest)
      .Property("mRefresh_inLateUpdate", &ScaleOffectExt::mRefresh_inLateUpdate);
  // Done in addition to the class bindings above; a new behaviour in this group needs both steps.
  lua::RegisterComponentType<PositionOffectExt>(L);
  lua::RegisterComponentType<RotationOffectExt>(L);
  lua::RegisterComponentType<ScaleOffectExt>(L);
}

}  // namespace Extends
