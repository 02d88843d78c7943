/*
 * Checks the hashed texts first and the sums second. textsOf gathers what chainTexts hands out
 * under one fixed first seal, and the table cases and single tests compare that with texts written
 * out in full. The last test takes those texts as given and rebuilds the digits of chainHashes
 * from them, so an error in the text building shows up in the earlier tests.
 */
#include "ledger/chain.h"

#include <gtest/gtest.h>

#include <span>
#include <vector>

#include "base/error.h"
#include "codec/crc32.h"
#include "codec/fnv1a.h"

namespace bv::ledger {
namespace {

// Copies each text, because the view passed to the callback doesn't last beyond the call.
std::vector<std::string> textsOf(std::string_view rows, const SealOverrides& seals = {}) {
  std::vector<std::string> out;
  chainTexts(rows, "BVLEDG1", seals, [&](std::string_view t) { out.emplace_back(t); });
  return out;
}

struct TextCase {
  const char* name;
  const char* rows;
  std::vector<std::string> texts;
};

// Found by GoogleTest through the argument's type; a failing case is then shown by its name.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class ChainText : public ::testing::TestWithParam<TextCase> {};

// Comparing whole vectors also checks the number and order of the texts.
TEST_P(ChainText, IsTheSealABarAndTheCanonicalSeed) { EXPECT_EQ(textsOf(GetParam().rows), GetParam().texts); }

INSTANTIATE_TEST_SUITE_P(
    Rows, ChainText,
    ::testing::Values(
        TextCase{"MembersSortedHashAndOthersLeftOut",
                 R"([{"id":1,"datetime":"2026-01-02T08:00:00.000Z","type":"purchase","item_type":"lot","item_code":"BG-L0001",)"
                 R"("qty":12,"qty_before":0,"qty_after":12,"order_ref":null,"reason":null,"approval_id":null,"actor":"أحمد",)"
                 R"("hash":"0123456789abcdef","note":"not hashed"}])",
                 {R"(BVLEDG1|{"actor":"أحمد","approval_id":null,"datetime":"2026-01-02T08:00:00.000Z","id":1,)"
                  R"("item_code":"BG-L0001","item_type":"lot","order_ref":null,"qty":12,"qty_after":12,"qty_before":0,)"
                  R"("reason":null,"type":"purchase"})"}},
        // Value text stays as the writer wrote it; the next row's seal is the stored hash, escapes read.
        TextCase{"ValuesAsWrittenAndTheStoredHashAsNextSeal",
                 R"([{"reason":"a\"b\\c\u001f\n","qty":1e+21,"hash":"x\"y\ud800"},{"id":2}])",
                 {R"(BVLEDG1|{"qty":1e+21,"reason":"a\"b\\c\u001f\n"})", "x\"y\xEF\xBF\xBD|{\"id\":2}"}},
        TextCase{"NestedRecordsSortedAsJavaScriptSorts",
                 R"([{"actor":{"b":[{"z":1,"a":2}],"a":true,"\ue000":0,"😀":1}}])",
                 {R"(BVLEDG1|{"actor":{"a":true,"b":[{"a":2,"z":1}],"😀":1,"\ue000":0}})"}},
        TextCase{"EmptyLedger", "[]", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Chain, ARowThatIsNoRecordHashesEmptyAndTheNextNeedsAGivenSeal) {
  // The null row has no stored hash, so the second row takes its seal from the map, under index 1.
  EXPECT_EQ(textsOf(R"([null,{"id":2}])", {{1, "null"}}), (std::vector<std::string>{"BVLEDG1|{}", "null|{\"id\":2}"}));
  // The hash 5 is a number, not a text; the same rows pass below once a seal is given for row 1.
  EXPECT_THROW(textsOf(R"([{"id":1,"hash":5},{"id":2}])"), Error);
  EXPECT_EQ(textsOf(R"([{"id":1,"hash":5},{"id":2}])", {{1, "5"}})[1], "5|{\"id\":2}");
}

TEST(Chain, BrokenTextIsRefused) {
  // In turn: nothing at all, a record instead of a list, a list cut off before and after a row,
  // text behind the list, and a text without its closing quote.
  for (const char* rows : {"", "{}", "[", R"([{"id":1])", R"([{"id":1}] x)", R"([{"reason":"a)"})
    EXPECT_THROW(textsOf(rows), Error) << rows;
}

// The two sums of the hashed bytes, mixed with the seed.
TEST(Chain, HashesAreTheMixedFnvAndCrcOfEachText) {
  const std::string rows = R"([{"id":1,"hash":"h1"},{"id":2}])";
  const std::string hex = chainHashes(rows, "BVLEDG1", 0x5B2D, {});
  // Two rows of 16 digits each.
  ASSERT_EQ(hex.size(), 32u);
  const std::vector<std::string> texts = textsOf(rows);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const std::span<const std::uint8_t> b(reinterpret_cast<const std::uint8_t*>(texts[i].data()), texts[i].size());
    // Sixteen digits and the closing zero that snprintf writes.
    char want[17];
    std::snprintf(want, sizeof want, "%08x%08x", codec::fnv1aBytes(b) ^ 0x5B2Du, codec::crc32(b) ^ (0x5B2Du << 13));
    EXPECT_EQ(hex.substr(16 * i, 16), want);
  }
}

}  // namespace
}  // namespace bv::ledger
