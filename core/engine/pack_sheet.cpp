#include "engine/pack_sheet.h"
