// A subsystem reaching into the roof and into a later subsystem.
#include "host/boot/game_begin.h"
#include "host/assets/resource_manager.h"
