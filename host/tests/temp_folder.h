// A folder of a test's own under the system's temp folder, removed with all
// it holds when the test ends.
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace bv::host::test_support {

struct TempFolder {
  std::filesystem::path dir;
  explicit TempFolder(const std::string& prefix) {
    std::string t = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    dir = ::mkdtemp(t.data());
  }
  ~TempFolder() { std::filesystem::remove_all(dir); }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
};

/** The names sorted and joined with "|", for one-line comparisons. */
inline std::string joinedSorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  std::string s;
  for (const auto& n : names) s += (s.empty() ? "" : "|") + n;
  return s;
}

}  // namespace bv::host::test_support
