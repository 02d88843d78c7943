// libFuzzer target for the workbook reader: any bytes must give a workbook
// or one of the reader's coded refusals, never a crash, a hang or a leak.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "base/error.h"
#include "xlsx/xlsx.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const bv::xlsx::Workbook wb = bv::xlsx::read({data, size});
    for (const auto& sheet : wb.sheets)
      for (const auto& row : sheet.rows)
        for (const auto& cell : row)
          if (cell.col < 0 || cell.col >= bv::xlsx::kMaxCols || (cell.isText && cell.text >= wb.texts.size()))
            std::abort();
  } catch (const bv::Error& e) {
    const std::string& c = e.code();
    if (c != "E_ZIP" && c != "E_INFLATE" && c != "E_XML" && c != "E_XLSX") std::abort();
  }
  return 0;
}
