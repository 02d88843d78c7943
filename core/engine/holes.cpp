#include "engine/holes.h"
