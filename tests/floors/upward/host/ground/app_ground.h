// The ground reaching into a subsystem.
#include "host/services/util.h"
