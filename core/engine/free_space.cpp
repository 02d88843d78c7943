#include "engine/free_space.h"
