// libFuzzer target for the workbook reader: any bytes must give a workbook
// or one of the reader's coded refusals, never a crash, a hang or a leak;
// and read a slice at a time (slices sized by the first byte) they must give
// the same workbook or the same refusal.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/error.h"
#include "xlsx/xlsx.h"

namespace {

// The workbook as one text, or the refusal.
std::string outcome(const std::uint8_t* data, std::size_t size, std::size_t work) {
  try {
    bv::xlsx::Workbook wb;
    if (work == 0) {
      wb = bv::xlsx::read({data, size});
    } else {
      bv::xlsx::Reading r({data, size});
      while (!r.step(work)) {
      }
      wb = r.take();
    }
    std::string out;
    for (const auto& t : wb.texts) out += t + '\0';
    for (const auto& sheet : wb.sheets) {
      out += sheet.name + '\1';
      for (const auto& row : sheet.rows) {
        for (const auto& cell : row) {
          if (cell.col < 0 || cell.col >= bv::xlsx::kMaxCols || (cell.isText && cell.text >= wb.texts.size()))
            std::abort();
          out += std::to_string(cell.col) + (cell.isText ? "t" + std::to_string(cell.text) : "n" + std::to_string(cell.number)) + ',';
        }
        out += '\2';
      }
    }
    return out;
  } catch (const bv::Error& e) {
    const std::string& c = e.code();
    if (c != "E_ZIP" && c != "E_INFLATE" && c != "E_XML" && c != "E_XLSX") std::abort();
    return "refused " + c + " " + e.detail();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string whole = outcome(data, size, 0);
  const std::size_t work = size == 0 ? 1 : 1 + static_cast<std::size_t>(data[0]) * 13;
  if (outcome(data, size, work) != whole) std::abort();
  return 0;
}
