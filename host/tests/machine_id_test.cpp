#include "machine_id.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

namespace bv::host {
namespace {

std::string fixture(const char* name) {
  std::ifstream in(std::string("fixtures/") + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Outputs of `reg query HKLM\SOFTWARE\Microsoft\Cryptography /v MachineGuid`.
TEST(MachineGuidFromRegOutput, TakesTheLastWordOfTheFirstLineNamingTheValue) {
  struct Case {
    const char* file;
    const char* guid;
  } cases[] = {
      // The usual output: CRLF lines, runs of spaces; no carriage return left.
      {"reg-machineguid.txt", "3f2a0c1e-9b7d-4c55-8e21-6a0f4d2b9c13"},
      // No line names the value: the key or value is missing.
      {"reg-missing.txt", ""},
      // The value named only in an error: its last word, which the page refuses.
      {"reg-error-names-value.txt", "denied."},
      // Tab, no-break space, ideographic space and a trailing em space are white
      // space; the bad byte before the GUID becomes U+FFFD and stays in the word.
      {"reg-unicode-spaces.txt", "\xef\xbf\xbd" "3F2A0C1E-9B7D-4C55-8E21-6A0F4D2B9C13"},
  };
  for (const Case& c : cases) EXPECT_EQ(machineGuidFromRegOutput(fixture(c.file)), c.guid) << c.file;
}

TEST(MachineGuidFromRegOutput, EmptyOrCaseDifferentOutputGivesNothing) {
  EXPECT_EQ(machineGuidFromRegOutput(""), "");
  EXPECT_EQ(machineGuidFromRegOutput("    machineguid    REG_SZ    x\r\n"), "");
  EXPECT_EQ(machineGuidFromRegOutput("MachineGuid"), "MachineGuid");
}

TEST(ReadMachineId, FirstReadableFileWithAnIdWins) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("bv-mid-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string empty = (dir / "empty").string(), real = (dir / "real").string(),
                    missing = (dir / "missing").string();
  std::ofstream(empty) << "\n";
  std::ofstream(real) << "  0123456789abcdef0123456789abcdef\nrest\n";
  const char* both[] = {missing.c_str(), empty.c_str(), real.c_str()};
  EXPECT_EQ(readMachineId(both), "0123456789abcdef0123456789abcdef");
  const char* none[] = {missing.c_str(), empty.c_str()};
  EXPECT_EQ(readMachineId(none), "");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace bv::host
