// Script faces of the engine extensions: each type's registration sits beside it
// (transform_ext_lua.cpp next to transform_ext.cpp); RegisterExtendsTypes registers them all,
// after the engine types they extend.
#pragma once

namespace lua {
class State;
}

namespace Extends {

void RegisterExtendsTypes(lua::State& state);

}  // namespace Extends
