// The engine layer reaching into Lua and the host.
#include <lua.hpp>
#include "host/boot/app_const.h"
