#pragma once
// Writing a ZIP container (PKWARE APPNOTE) of stored entries: no
// compression, names flagged as UTF-8, times zero, entries and central
// directory in the order given. Spreadsheet programs open it as it is.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace bv::zip {

struct FileIn {
  std::string name;                // path inside the archive, UTF-8
  std::vector<std::uint8_t> data;  // the bytes, stored as they are
};

// The archive's bytes. Throws E_ZIP "zip: too large" past what a ZIP without
// its 64-bit extension can hold (65,535 entries, 4 GiB).
std::vector<std::uint8_t> writeStored(std::span<const FileIn> files);

}  // namespace bv::zip
