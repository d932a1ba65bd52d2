// The graphics base reaching into a later room and into the engine's roof.
#include "platform/engine/ui/ui_graphic.h"
#include "platform/engine/serialized_engine_types.h"
