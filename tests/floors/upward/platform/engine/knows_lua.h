// The engine layer reaching into Lua and the host.
#include <lua.hpp>
#include "host/ground/app_const.h"
