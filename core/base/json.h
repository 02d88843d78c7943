#pragma once
// JSON as the page sends it: member order is kept, so records written back
// keep the order their readers and stored files expect.
#include <nlohmann/json.hpp>

namespace bv {
using Json = nlohmann::ordered_json;
}
