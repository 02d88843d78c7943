/*
 * Pins the text format of requests and answers. parseRequest turns one JSON message into either a
 * request or a coded error, the parameter readers and decodeBase64 take values out of it, and
 * answerText writes an Outcome back as JSON. Most tests walk a table and stream the input into the
 * failure message, so a broken row names itself. The tests share no state and can run in any
 * order.
 */
#include "envelope.h"

#include <gtest/gtest.h>

namespace bv::host {
namespace {

// ASSERT_TRUE leaves the test when no request came back; EXPECT_TRUE would go on and dereference
// an empty result.
TEST(ParseRequest, ReadsWellFormedRequests) {
  Parsed p = parseRequest(R"({"id":7,"method":"fs.exists","params":{"path":"a/b","baseDir":"AppData"}})");
  ASSERT_TRUE(p.request);
  EXPECT_EQ(p.request->id, 7);
  EXPECT_EQ(p.request->method, "fs.exists");
  EXPECT_EQ(p.request->params["path"], "a/b");
  // params may be left out or null: an empty object stands in.
  for (const char* text : {R"({"id":1,"method":"path.appDataDir"})", R"({"id":1,"method":"path.appDataDir","params":null})"}) {
    Parsed q = parseRequest(text);
    ASSERT_TRUE(q.request) << text;
    // Both checks are needed: a JSON null also counts as empty, so is_object() is what shows that
    // null was replaced.
    EXPECT_TRUE(q.request->params.is_object() && q.request->params.empty()) << text;
  }
}

// A refusal still has to reach the caller that waits for it, so p.id keeps a whole-number id even
// without a request. {"id":3} fails for its missing method but gives back 3, while "7" and 1.5 are
// no usable ids and give null.
TEST(ParseRequest, RefusesMalformedOnesWithTheIdWhenKnown) {
  struct Case {
    const char* text;
    bool idKnown;
  } cases[] = {
      {"", false},
      {"not json", false},
      {"[1,2]", false},
      {R"({"method":"fs.exists"})", false},
      {R"({"id":"7","method":"fs.exists"})", false},
      {R"({"id":1.5,"method":"fs.exists"})", false},
      {R"({"id":3})", true},
      {R"({"id":3,"method":""})", true},
      {R"({"id":3,"method":5})", true},
      {R"({"id":3,"method":"fs.exists","params":[1]})", true},
      {R"({"id":3,"method":"fs.exists","params":"x"})", true},
  };
  for (const Case& c : cases) {
    Parsed p = parseRequest(c.text);
    EXPECT_FALSE(p.request) << c.text;
    EXPECT_EQ(p.error.code, "E_BAD_ENVELOPE") << c.text;
    EXPECT_EQ(p.id.is_null(), !c.idKnown) << c.text;
  }
}

// A key of the wrong type reads like a missing one and does not fail the request: the number 7
// gives empty text.
TEST(ParseRequest, CarriesTheBridgeKeyWhenGiven) {
  EXPECT_EQ(parseRequest(R"({"id":1,"method":"fs.exists","key":"k1"})").request->key, "k1");
  EXPECT_EQ(parseRequest(R"({"id":1,"method":"fs.exists"})").request->key, "");
  EXPECT_EQ(parseRequest(R"({"id":1,"method":"fs.exists","key":7})").request->key, "");
}

// Stray bits, worked through: in "YR==" Y is 24 (011000) and R is 17 (010001). The first eight
// bits make "a", and the 0001 left over must be zero, as it is in "YQ==".
TEST(DecodeBase64, StrictOrNothing) {
  using namespace std::string_literals;
  // The s suffix keeps the full length, so the zero byte in the PK row does not cut the expected
  // text short.
  const struct {
    const char* text;
    std::optional<std::string> bytes;  // nullopt: refused
  } cases[] = {
      {"", ""s},
      {"UEsDBAD/", "PK\x03\x04\x00\xff"s},
      {"YQ==", "a"s},
      {"YWI=", "ab"s},
      {"YWJj", "abc"s},
      {"not base64!", std::nullopt},
      {"YWJ", std::nullopt},       // length not a multiple of 4
      {"YW J", std::nullopt},      // white space
      {"YQ==YQ==", std::nullopt},  // padding inside
      {"Y===", std::nullopt},
      {"YR==", std::nullopt},      // stray bits under the padding
      {"YWJ=\n", std::nullopt},
      {"YW-_", std::nullopt},      // the URL alphabet
  };
  for (const auto& c : cases) EXPECT_EQ(decodeBase64(c.text), c.bytes) << c.text;
}

TEST(AnswerText, WritesSuccessAndCodedFailure) {
  // The whole text is compared, so the order of the members is fixed too: id, ok, then result or
  // error.
  EXPECT_EQ(answerText(4, Outcome::success("x")), R"({"id":4,"ok":true,"result":"x"})");
  EXPECT_EQ(answerText(4, Outcome::success(nullptr)), R"({"id":4,"ok":true,"result":null})");
  EXPECT_EQ(answerText(5, Outcome::failure("E_SCOPE")), R"({"id":5,"ok":false,"error":{"code":"E_SCOPE"}})");
  EXPECT_EQ(answerText(nullptr, Outcome::failure("E_IO", "disk full")),
            R"({"id":null,"ok":false,"error":{"code":"E_IO","detail":"disk full"}})");
}

// The input byte e9 is not valid UTF-8 on its own; the three bytes ef bf bd in the answer are
// U+FFFD.
TEST(AnswerText, ReplacesBadUtf8InsteadOfFailing) {
  // A text file with a stray Latin-1 byte still reads, with U+FFFD in place.
  EXPECT_EQ(answerText(1, Outcome::success(std::string("caf\xe9!"))), "{\"id\":1,\"ok\":true,\"result\":\"caf\xef\xbf\xbd!\"}");
}

// A value of another type counts as absent and is not converted: the number 3 under "n" does not
// become the text "3".
TEST(Params, ReadOnlyTheirOwnType) {
  Json p = {{"path", "a"}, {"recursive", true}, {"n", 3}};
  EXPECT_EQ(textParam(p, "path"), "a");
  EXPECT_EQ(textParam(p, "n"), std::nullopt);
  EXPECT_EQ(textParam(p, "none"), std::nullopt);
  EXPECT_EQ(flagParam(p, "recursive"), true);
  EXPECT_EQ(flagParam(p, "path"), std::nullopt);
}

}  // namespace
}  // namespace bv::host
