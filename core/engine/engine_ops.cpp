#include "engine/model_json.h"
