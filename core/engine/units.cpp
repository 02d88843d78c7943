#include "engine/units.h"
