#pragma once
// Everything the saw plan module offers.
#include "saw/compact.h"
#include "saw/cut_plan.h"
#include "saw/plan.h"
#include "saw/plan_pieces.h"
#include "saw/saw_order.h"
#include "saw/stage_plan.h"
