#pragma once
// The cut list for a spreadsheet: UTF-8 with a byte order mark (so Excel
// reads Arabic right), one line per piece, slab by slab.
#include <string>
#include <vector>

#include "base/json.h"
#include "engine/model.h"

namespace bv::exporting {

// One text cell no spreadsheet reads as a formula: a leading =, +, -, @,
// tab or carriage return gets an apostrophe; then quoted, quotes doubled.
// A missing value (null, absent) is the empty text.
std::string csvCell(const Json& v);

struct CsvTexts {
  std::vector<std::string> head;  // the 11 column captions
  std::string yes = "yes";        // turned
  std::string no = "no";          // as typed
};

std::string buildCsv(const std::vector<engine::Layout>& layouts, const CsvTexts& t);

}  // namespace bv::exporting
