// The graphics base reaching into later rooms.
#include "platform/engine/ui/ui_graphic.h"
#include "platform/engine/assets/scene_data.h"
