// CountTimerInfo with every field, and TimerExt, as scripts see them.
#include "host/extends/extends_lua_private.h"

#include <memory>
#include <utility>

#include "host/extends/game_object_ext.h"
#include "host/extends/timer_ext.h"
#include "platform/lua/class.h"
#include "platform/lua/engine_lua.h"

namespace Extends {

using engine::Behaviour;
using GOE = GameObjectExt;

// The record's fields are bound as member pointers, so scripts work on the live record: setting
// looptime to 0 has the same effect as calling remove. A record built with the constructor is not
// in any timer's list; addSchedule is what creates one and queues it.
void RegisterTimerExt(lua::State& L) {
  lua::Class<CountTimerInfo>(L, "Extends", "CountTimerInfo")
      .Doc("A per-object timer: interval, repeats, the Lua function it calls and the time left")
      .Constructor([](float second, int looptime, lua::Function func, bool isunscale) {
        return std::make_shared<CountTimerInfo>(second, looptime, std::move(func), isunscale);
      })
      .Property("second", &CountTimerInfo::second)
      .Property("looptime", &CountTimerInfo::looptime)
      .Property("Countdown_time", &CountTimerInfo::Countdown_time)
      .Property("Last_Countdown_time", &CountTimerInfo::Last_Countdown_time)
      .Property("func", &CountTimerInfo::func)
      .Property("isunscale", &CountTimerInfo::isunscale)
      .Method("remove", &CountTimerInfo::remove);
  // The objects getter returns the vector by value, so adding to or removing from that list leaves
  // the timer's own untouched. Its elements are shared pointers, however, so changing a record
  // there does affect the running timer.
  lua::Class<TimerExt, Behaviour>(L, "Extends", "TimerExt")
      .StaticFunction("getTimerExt", &GOE::getTimerExt)
      .Property("objects", [](TimerExt* t) { return t->objects; })
      .Method("addSchedule", &TimerExt::addSchedule);
  lua::RegisterComponentType<TimerExt>(L);
}

}  // namespace Extends
