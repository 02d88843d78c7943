/*
 * Pins the project file format with fixed answers, then checks that unpacking undoes packing and
 * that edited or malformed files are refused. codeOf turns the outcome of projectUnpack into one
 * string, so a refusal can be compared with its expected code and detail.
 */
#include "codec/project_seal.h"

#include <gtest/gtest.h>

#include "base/error.h"
#include "codec/base64.h"

namespace bv::codec {
namespace {

std::string codeOf(std::string_view file) {
  try {
    projectUnpack(file);
  } catch (const Error& e) {
    // Joined as code:detail, for example E_BREL_CORRUPT:short.
    return e.code() + (e.detail().empty() ? "" : ":" + e.detail());
  }
  return "opened";
}

// Covers one-, two- and four-byte UTF-8 sequences; the emoji also becomes a surrogate pair, which
// matters for the UTF-16 checksum.
const std::string kPlain = R"({"a":"رخام ×🙂"})";

// Known answers from an independent script written from the file description
// (Math.imul and >>> 0 for the 32-bit steps, TextEncoder, Buffer base64).
TEST(ProjectSeal, KnownAnswers) {
  const std::vector<std::uint8_t> s0 = brelStream(0, 16);
  EXPECT_EQ("DfCSn/edqh5U89DcX3H/iQ==", base64Encode(s0));  // 0df0929ff79daa1e54f3d0dc5f71ff89
  EXPECT_EQ("KSZ9ICLLFKmFS/DTxzD3Sw==", base64Encode(brelStream(4294967294u, 16)));
  EXPECT_EQ("BREL1\nKgAAAFrvFPITI1J94PNBsga4mUafaTdXIPJbWWjCVA==", projectPack(kPlain, 42));
}

TEST(ProjectSeal, RoundTripsArabicEmojiAndTheSign) {
  for (const std::uint32_t salt : {0u, 1u, 42u, 4294967294u}) {
    const std::string file = projectPack(kPlain, salt);
    EXPECT_EQ(kPlain, projectUnpack(file)) << salt;
    // The search starts at 6 because the magic and its line feed fill positions 0 to 5.
    EXPECT_EQ(std::string::npos, file.find("\n", 6)) << "one base64 line, no line feed at the end";
  }
  EXPECT_NE(projectPack(kPlain, 1), projectPack(kPlain, 2));
}

TEST(ProjectSeal, WhiteSpaceAroundAndInsideTheLineIsIgnored) {
  std::string file = projectPack(kPlain, 42);
  // The later position is edited first, so that 12 still counts from the unedited file.
  file.insert(20, "\r\n  ");
  file.insert(12, "\t");
  EXPECT_EQ(kPlain, projectUnpack("  \n" + file + "\n\n"));
}

TEST(ProjectSeal, OlderChecksumOverUtf16UnitsOpens) {
  // Written by an older build: checksum over the text's UTF-16 code units.
  EXPECT_EQ(kPlain, projectUnpack("BREL1\nBwAAAKtVHfUs4DPMdLWz3oiYWxPU860UBKUNLmJEdQ=="));
}

TEST(ProjectSeal, EveryChangedCharacterIsRefused) {
  const std::string file = projectPack(kPlain, 42);
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";
  // Starts after the magic line, since a changed magic gives E_BREL_NOT instead.
  for (std::size_t i = 6; i < file.size(); ++i) {
    for (const char c : alphabet) {
      if (c == file[i]) continue;
      std::string changed = file;
      changed[i] = c;
      // The code alone is 14 characters; the detail is cut off because it depends on which check
      // catches the change.
      ASSERT_EQ("E_BREL_CORRUPT", codeOf(changed).substr(0, 14)) << "position " << i << " to " << c;
    }
  }
}

TEST(ProjectSeal, RefusalsNameTheirCause) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "E_BREL_NOT:not a project file"},
      {"{\"pieces\":[]}", "E_BREL_NOT:not a project file"},
      {"brel1\nAAAA", "E_BREL_NOT:not a project file"},
      {"BREL1\n" + base64Encode(std::vector<std::uint8_t>(8, 0)), "E_BREL_CORRUPT:short"},
      {"BREL1\n", "E_BREL_CORRUPT:base64"},  // trimmed: no line feed left
      {"BREL1\nnot base64!", "E_BREL_CORRUPT:base64"},
      {"BREL1KgAAAFrvFPITI1J94PNBsga4mUafaTdXIPJbWWjCVA==", "E_BREL_CORRUPT:base64"},
      {"BREL1\n" + base64Encode(std::vector<std::uint8_t>(12, 7)), "E_BREL_CORRUPT:checksum"},
  };
  for (const auto& [file, code] : cases) EXPECT_EQ(code, codeOf(file)) << file;
  // The limit itself is refused, while 4294967294, one below it, round-trips above.
  EXPECT_THROW(projectPack("x", kBrelSaltLimit), Error);
}

}  // namespace
}  // namespace bv::codec
