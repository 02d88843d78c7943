#include "seal/seal.h"

#include <gtest/gtest.h>

#include "base/error.h"
#include "codec/base64.h"
#include "codec/crc32.h"
#include "seal/seal_steps.h"
#include "seam/seam.h"

namespace bv::seal {
namespace {

std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

const std::string kDoc = R"({"a":"رخام"})";

// The text must outlive the input (the input holds a view of it).
SealInput input(std::string_view text, std::uint32_t salt) {
  SealInput in;
  in.magic = "BVSTOCK1";
  in.text = text;
  in.salt = salt;
  in.schema = 1;
  in.writtenAt = "2026-01-02T03:04:05.000Z";
  in.appVersion = "1.0";
  in.counts = Json::parse(R"({"lots":2})");
  return in;
}

std::string outcome(std::string_view file) {
  const Opened o = unseal(file, "BVSTOCK1");
  return o.ok() ? "ok" : o.code + "@" + o.stage;
}

// Known answers from an independent script written from the format
// description (Python: zlib.crc32, the FNV steps and xorshift32 by hand).
TEST(Seal, FingerprintKnownAnswers) {
  struct Case {
    const char* text;
    Fingerprint want;
  };
  const Case cases[] = {
      {"", {0, 0x00000000u, 0x811C9DC5u, 0x01000193u}},
      {"a", {1, 0xE8B7BE43u, 0xE40C292Cu, 0x85030FF6u}},
      {"123456789", {9, 0xCBF43926u, 0xBB86B11Cu, 0x9A15112Eu}},
      {"ab", {2, 0x9E83486Du, 0x4D2505CAu, 0xD2CF0D26u}},
      {"ba", {2, 0x2CA74A14u, 0x3C2BA6CCu, 0xF7D185FCu}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.want, fingerprint(bytes(c.text))) << c.text;
}

TEST(Seal, ScramblerKnownAnswersAndItsOwnInverse) {
  const auto hex = [](const std::vector<std::uint8_t>& v) {
    std::string s;
    for (const auto b : v) s += "0123456789abcdef"[b >> 4], s += "0123456789abcdef"[b & 15];
    return s;
  };
  const std::vector<std::uint8_t> plain = bytes(kDoc);
  EXPECT_EQ("d12dac2879965ec412cc81c4c6ed858a", hex(veil(plain, 0)));  // salt 0 runs from the fallback seed
  EXPECT_EQ("00e0bafa8f4aeff2f65c6f756a898d0f", hex(veil(plain, 1)));
  EXPECT_EQ("094d7c759a2c2dee401f7e7184c7d167", hex(veil(plain, 42)));
  EXPECT_EQ("3e1e3c6fcf7645bb21274bbed48f9a3b", hex(veil(plain, 0xFFFFFFFFu)));
  for (const std::uint32_t salt : {0u, 7u, 0xFFFFFFFFu}) EXPECT_EQ(plain, veil(veil(plain, salt), salt)) << salt;
}

// Runs are scrambled eight bytes a step from tables; every length, and the
// lengths around the mask's wrap, gives the bytes of the one plain stream.
TEST(Seal, LongScramblesMatchTheOneStream) {
  const auto oneStream = [](std::vector<std::uint8_t> v, std::uint32_t salt) {
    std::uint32_t s = salt == 0 ? kVeilFallbackSeed : salt;
    for (std::size_t i = 0; i < v.size(); ++i) {
      s ^= s << 13;
      s ^= s >> 17;
      s ^= s << 5;
      v[i] = static_cast<std::uint8_t>(v[i] ^ (s & 0xFFu) ^ kVeilMask[i % kVeilMask.size()]);
    }
    return v;
  };
  for (const std::size_t n : {0u, 1u, 7u, 8u, 9u, 13u, 14u, 15u, 21u, 22u, 23u, 4097u, 70001u}) {
    std::vector<std::uint8_t> plain(n);
    for (std::size_t i = 0; i < n; ++i) plain[i] = static_cast<std::uint8_t>(i * 31 + 7);
    for (const std::uint32_t salt : {0u, 42u, 0xFFFFFFFFu}) EXPECT_EQ(oneStream(plain, salt), veil(plain, salt)) << n << " " << salt;
  }
}

TEST(Seal, FileKnownAnswerWithHeaderMembersInOrder) {
  EXPECT_EQ(
      "BVSTOCK1\n"
      R"({"magic":"BVSTOCK1","schema":1,"salt":42,"plain":{"len":16,"crc":1931494280,"f":1748442004,)"
      R"("b":3978265900},"cipher":{"len":16,"crc":3539086969},"written_at":"2026-01-02T03:04:05.000Z",)"
      R"("app_version":"1.0","counts":{"lots":2}})"
      "\nCU18dZosLe5AH35xhMfRZw==\n",
      seal(input(kDoc, 42)));
  EXPECT_THROW(seal([] { auto in = input(kDoc, 1); in.magic = "BV STOCK"; return in; }()), Error);
}

TEST(Seal, OpensWhatItSealedForEverySalt) {
  for (const std::uint32_t salt : {0u, 1u, 0xFFFFFFFFu}) {
    const Opened o = unseal(seal(input(kDoc, salt)), "BVSTOCK1");
    ASSERT_TRUE(o.ok()) << salt << " " << o.code;
    EXPECT_EQ(kDoc, o.text);
    EXPECT_EQ(salt, o.header["salt"].get<std::uint32_t>());
  }
}

// The byte forms write and open the very files the text forms do, down to
// the last group of base64 (one, two and no padding characters).
TEST(Seal, ByteFormsMatchTextForms) {
  const std::string docs[] = {kDoc, R"({"abc":1})", R"({"ab":1})"};
  for (const std::string& doc : docs) {
    const std::string file = seal(input(doc, 42));
    EXPECT_EQ(bytes(file), sealBytes(input(doc, 42))) << doc;
    const Opened o = unsealBytes(file, "BVSTOCK1");
    ASSERT_TRUE(o.ok()) << doc << " " << o.code;
    EXPECT_EQ(bytes(doc), o.bytes);
    EXPECT_TRUE(o.text.empty());
    EXPECT_EQ(unseal(file, "BVSTOCK1").header, o.header);
  }
  const Opened bad = unsealBytes(
      "BVSTOCK1\n{\"salt\":0,\"plain\":{\"len\":0,\"crc\":0,\"f\":0,\"b\":0},\"cipher\":{\"len\":0,\"crc\":0}}\nAA=A\n",
      "BVSTOCK1");
  EXPECT_EQ("E_B64@payload", bad.code + "@" + bad.stage);
  EXPECT_TRUE(bad.bytes.empty());
}

// Each way a file goes wrong stops at its own stage.
TEST(Seal, EachDamageStopsAtItsStage) {
  const std::string good = seal(input(kDoc, 42));
  const std::size_t l1 = good.find('\n'), l2 = good.find('\n', l1 + 1);
  const std::string magic = good.substr(0, l1 + 1), head = good.substr(l1 + 1, l2 - l1), body = good.substr(l2 + 1);
  const auto replaced = [&](std::string from, std::string to) {
    std::string s = good;
    s.replace(s.find(from), from.size(), to);
    return s;
  };
  std::string crlf;
  for (const char c : good) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  std::string wrapped = magic + head;
  for (std::size_t i = 0; i < body.size() - 1; i += 4) wrapped += body.substr(i, 4) + (i % 8 ? "\n" : " \t");
  std::string oneChar = good;
  oneChar[l2 + 3] = oneChar[l2 + 3] == 'A' ? 'B' : 'A';
  const std::string noCipher = replaced(R"("cipher":{"len":16,"crc":3539086969},)", "");
  std::string noCipherDamaged = noCipher;
  noCipherDamaged[noCipherDamaged.size() - 6] = noCipherDamaged[noCipherDamaged.size() - 6] == 'A' ? 'B' : 'A';
  SealInput bad = input("", 0);
  bad.text = "{\"a\":\"\xC3\x28\"}";  // a broken two-byte sequence, sealed with matching fingerprints
  std::string deep = magic + std::string(40, '[') + std::string(40, ']') + "\n" + body;

  struct Case {
    const char* name;
    std::string file;
    std::string want;
  };
  const Case cases[] = {
      {"intact", good, "ok"},
      {"empty text", "", "E_EMPTY@read"},
      {"CR LF line ends", crlf, "E_MAGIC@magic"},
      {"another kind's magic", replaced("BVSTOCK1\n", "BVORDERS1\n"), "E_MAGIC@magic"},
      {"magic alone", "BVSTOCK1", "E_HEADER@header"},
      {"header line removed", magic + body, "E_HEADER@header"},
      {"header nested too deeply", deep, "E_HEADER@header"},
      {"header is JSON null", magic + "null\n" + body, "E_UNEXPECTED@unknown"},
      {"payload wrapped with blanks", wrapped, "ok"},
      {"wrapped payload with a stray character", wrapped + "*", "E_B64@payload"},
      {"payload without its last line feed", good.substr(0, good.size() - 1), "ok"},
      {"payload outside the alphabet", replaced("CU18", "CU*8"), "E_B64@payload"},
      {"payload cut by one character", good.substr(0, good.size() - 2), "E_B64@payload"},
      {"one payload character changed", oneChar, "E_CIPHER_CORRUPT@cipher"},
      {"header plain.f changed", replaced("1748442004", "1748442005"), "E_BYTE_CORRUPT@bytes"},
      {"header salt changed", replaced("\"salt\":42", "\"salt\":43"), "E_BYTE_CORRUPT@bytes"},
      {"header salt not a whole number", replaced("\"salt\":42", "\"salt\":42.5"), "E_BYTE_CORRUPT@bytes"},
      {"file without cipher member", noCipher, "E_HEADER@header"},
      {"file without cipher member, damaged", noCipherDamaged, "E_HEADER@header"},
      {"cipher member renamed", replaced("\"cipher\":", "\"cypher\":"), "E_HEADER@header"},
      {"cipher member null", replaced(R"({"len":16,"crc":3539086969})", "null"), "E_HEADER@header"},
      {"cipher member names no counts", replaced(R"({"len":16,"crc":3539086969})", "\"xor\""), "E_HEADER@header"},
      {"plain member without f", replaced("\"f\":1748442004,", ""), "E_HEADER@header"},
      {"salt member null", replaced("\"salt\":42", "\"salt\":null"), "E_HEADER@header"},
      {"invalid UTF-8 behind good fingerprints", seal(bad), "E_UTF8@utf8"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.want, outcome(c.file)) << c.name;

  // A missing salt is a bad header, even where salt 0 would open the bytes.
  const std::string salt0 = seal(input(kDoc, 0));
  EXPECT_EQ("E_HEADER@header",
            outcome(salt0.substr(0, salt0.find("\"salt\":0,")) + salt0.substr(salt0.find("\"salt\":0,") + 9)));
}

// No single-bit flip and no truncation turns a file into another document:
// each is refused, or (a flip in the readable header's free text, the final
// line feed dropped) opens to the very same text.
TEST(Seal, EveryBitFlipAndTruncationIsRefusedOrHarmless) {
  const std::string good = seal(input(kDoc, 42));
  int refused = 0;
  for (std::size_t i = 0; i < good.size(); ++i) {
    for (int bit = 0; bit < 8; ++bit) {
      std::string s = good;
      s[i] = static_cast<char>(s[i] ^ (1 << bit));
      const Opened o = unseal(s, "BVSTOCK1");
      if (o.ok()) {
        EXPECT_EQ(kDoc, o.text) << i << ":" << bit;
      } else {
        ++refused;
      }
    }
  }
  EXPECT_GT(refused, 0);
  for (std::size_t n = 0; n < good.size(); ++n) {
    const Opened o = unseal(std::string_view(good).substr(0, n), "BVSTOCK1");
    EXPECT_EQ(n == good.size() - 1, o.ok()) << "cut to " << n;
  }
}

// Every bit flip in the payload of a file long enough to be read from both
// ends is judged as it is when the payload is wrapped over two lines, which
// takes the long way.
TEST(Seal, FlipsInALongPayloadAreJudgedAsTheLongWayJudgesThem) {
  std::string doc;
  for (int i = 0; doc.size() < 300; ++i) doc += "{\"i\":" + std::to_string(i) + ",\"n\":\"رخام\"},";
  const std::string good = seal(input(doc, 99));
  const std::size_t l3 = good.find('\n', good.find('\n') + 1) + 1;
  const std::size_t half = l3 + (good.size() - 1 - l3) / 2;
  for (std::size_t i = l3; i + 1 < good.size(); ++i) {
    for (int bit = 0; bit < 8; ++bit) {
      std::string s = good;
      s[i] = static_cast<char>(s[i] ^ (1 << bit));
      const std::string wrapped = s.substr(0, half) + "\n" + s.substr(half);
      const Opened o = unseal(s, "BVSTOCK1");
      EXPECT_EQ(outcome(wrapped), outcome(s)) << i << ":" << bit;
      if (o.ok()) {
        EXPECT_EQ(doc, o.text) << i << ":" << bit;
      }
    }
  }
}

// A longer file, to pin the scrambler's mask wrapping round, the eight-byte
// steps of the checks and base64's body and tail. Known answer from the same
// independent script.
// Files of every length around the block sizes of the one-pass forms, and
// one of megabytes: each writes what the step-by-step definition gives (the
// base64 of the scrambled bytes, the fingerprint of each side) and opens to
// its document again, also when wrapped over lines.
TEST(Seal, OnePassFormsMatchTheDefinition) {
  std::vector<std::size_t> lengths;
  for (std::size_t n = 0; n <= 100; ++n) lengths.push_back(n);
  for (const std::size_t n : {479u, 480u, 481u, 503u, 504u, 505u, 4096u, 65537u, 3000001u}) lengths.push_back(n);
  for (const std::size_t n : lengths) {
    std::string doc(n, 'x');
    for (std::size_t i = 0; i < n; ++i) doc[i] = static_cast<char>(0x20 + (i * 7919 + n) % 95);
    const std::uint32_t salt = static_cast<std::uint32_t>(n * 2654435761u);
    const std::string file = seal(input(doc, salt));
    const std::vector<std::uint8_t> plain = bytes(doc), scrambled = veil(plain, salt);
    const Fingerprint fp = fingerprint(plain);
    const std::size_t l2 = file.find('\n') + 1, l3 = file.find('\n', l2) + 1;
    const Json header = Json::parse(file.substr(l2, l3 - 1 - l2));
    EXPECT_EQ(codec::base64Encode(scrambled) + "\n", file.substr(l3)) << n;
    EXPECT_EQ(fp.crc, header["plain"]["crc"].get<std::uint32_t>()) << n;
    EXPECT_EQ(fp.f, header["plain"]["f"].get<std::uint32_t>()) << n;
    EXPECT_EQ(fp.b, header["plain"]["b"].get<std::uint32_t>()) << n;
    EXPECT_EQ(codec::crc32(scrambled), header["cipher"]["crc"].get<std::uint32_t>()) << n;
    const Opened o = unseal(file, "BVSTOCK1");
    ASSERT_TRUE(o.ok()) << n << " " << o.code;
    EXPECT_EQ(doc, o.text) << n;
    if (n % 10 != 1) continue;
    std::string wrapped = file.substr(0, l3);
    for (std::size_t i = l3; i < file.size(); i += 76) wrapped += file.substr(i, 76) + (i + 76 < file.size() ? "\r\n" : "");
    EXPECT_EQ(doc, unseal(wrapped, "BVSTOCK1").text) << n;
  }
}

// Damage anywhere in a long payload (the first group, the front and back
// halves, the last whole block, the groups after it, the padded one) is
// refused at its stage however the bytes are read.
TEST(Seal, DamageAnywhereInALongPayloadIsRefused) {
  const std::string doc(1000, 'q');
  const std::string file = seal(input(doc, 7));  // 1000 bytes: 41 blocks, five groups, the padded one
  const std::size_t l3 = file.find('\n', file.find('\n') + 1) + 1;
  const std::size_t payload = file.size() - 1 - l3;
  for (const std::size_t at : {0u, 5u, 400u, 700u, 1300u, 1315u, 1320u, 1331u, 1332u}) {
    ASSERT_LT(at, payload);
    std::string s = file;
    char& c = s[l3 + at];
    const char was = c;
    c = was == 'A' ? 'B' : 'A';
    EXPECT_EQ("E_CIPHER_CORRUPT@cipher", outcome(s)) << at;
    c = '!';
    EXPECT_EQ("E_B64@payload", outcome(s)) << at;
    c = '=';
    EXPECT_EQ("E_B64@payload", outcome(s)) << at;
    c = was;
  }
  std::string salted = file;
  salted.replace(salted.find("\"salt\":7"), 8, "\"salt\":8");
  EXPECT_EQ("E_BYTE_CORRUPT@bytes", outcome(salted));
}

TEST(Seal, LongerFileKnownAnswer) {
  std::string doc = R"({"orders":[)";
  for (int i = 0; i < 6; ++i) {
    doc += (i ? "," : "") + std::string(R"({"ref":"ORD-2026-000)") + std::to_string(i) + R"(","customer":"رخام )" +
           std::to_string(i) + R"(","plan":")" + std::string(7 * i, 'x') + "\"}";
  }
  doc += R"(],"note":"حجر"})";
  SealInput in = input(doc, 3141592653u);
  in.magic = "BVORDERS1";
  in.counts = Json::parse(R"({"orders":6})");
  const std::string file = seal(in);
  EXPECT_EQ(
      "BVORDERS1\n"
      R"({"magic":"BVORDERS1","schema":1,"salt":3141592653,"plain":{"len":481,"crc":2156606335,"f":2483997392,)"
      R"("b":1351509382},"cipher":{"len":481,"crc":1275421539},"written_at":"2026-01-02T03:04:05.000Z",)"
      R"("app_version":"1.0","counts":{"orders":6}})"
      "\n"
      "iJcmTztU0CRUYDTO6mnLDf6T5WyPAvbvJN1C90JI42ehkt4siReVT8RI5kGjKj5xnLdykmmigBx6VXWkmbxPI8o9lHzMgCj60tmhBhqN0YbQ"
      "DfRpYSP/SbUmtnrsz6p/HCiNRtncIepvjACZS39jnaw+AD6y3iTIsYFCEisuj0gq+82iaD/ABoykO6SGVKJtzzmKhIIOM2dBVZK/hoZYMKSn"
      "wLXB+XkjkYSVnurGKOAIayTxXCyRZWH6U+kdPBbeHXI0FvqgoBIxlUtr6D7u+qVQ4YksXkIRPx/nka06rz31E63fQ2lfDomiJzOPalK1ns4P"
      "2p8x1c3ZnjSFloQymVh7s7ZElFzOFUzLHucBbtGABQ22IexgTU1oSYnm43wJcHDgyjxCqbtkT4hJ1F/a6CGp59csD3guuOmz6PBqjDMtHcZT"
      "+wylw+ztUj1/ESEbP/sXFxyO4WGYUlKDZQrW4vPcjydTuTtexxWTYe2LhWKJp1gdSMBku8HoPaNRQgrx3yb8+r3hrlzp9IcPV/2jaSy3fSH0"
      "JV0G/WNms3nOXt2++bE7sJZX4tF+o53ksbcuVHg9XZ0RTOOFRgc7DcLARl8gcG5IVt6NtiOQXSJY9/hrfyryH/hmjymGyW3W6DWiYQ==\n",
      file);
  const Opened o = unseal(file, "BVORDERS1");
  ASSERT_TRUE(o.ok()) << o.code;
  EXPECT_EQ(doc, o.text);
}

// The outline as text: each cut list as its key, "=", then its pieces
// between "|".
std::string outlined(std::string_view text, std::size_t piece) {
  const std::vector<std::uint32_t> v = outline(text, piece);
  std::string s;
  for (std::size_t i = 0; i < v.size();) {
    const std::size_t count = v[i + 4];
    if (!s.empty()) s += ' ';
    s += std::string(text.substr(v[i], v[i + 1] - v[i])) + "=";
    std::size_t from = v[i + 2];
    for (std::size_t k = 0; k <= count; ++k) {
      const std::size_t to = k < count ? v[i + 5 + k] : v[i + 3];
      s += (k ? "|" : "") + std::string(text.substr(from, to - from));
      from = to + 1;
    }
    i += 5 + count;
  }
  return s;
}

TEST(Seal, OutlineCutsTopLevelListsBetweenItems) {
  struct Case {
    const char* text;
    std::size_t piece;
    const char* want;
  };
  const Case cases[] = {
      {R"({"a":[1,2,3],"b":{"c":[4,5]},"d":[]})", 1, R"("a"=1|2|3)"},
      {R"({"a":[1,2,3]})", 3, R"("a"=1,2|3)"},
      {R"({"a":[1,2,3]})", 6, ""},
      {R"({"a":[1,2],"b":[3]})", 1, R"("a"=1|2 "b"=3)"},
      {R"({"s":"x,]","l":["a,b","c\"],d",[1,2],{"k":","}]})", 1, R"("l"="a,b"|"c\"],d"|[1,2]|{"k":","})"},
      {" { \"l\" : [ 1 , 2 ] } ", 1, R"("l"= 1 | 2 )"},
      {R"({"رخام":[1,2]})", 1, R"("رخام"=1|2)"},
      // Long strings, quotes and backslashes early, late and across words.
      {R"({"l":["xxxxxxxxxxx\"],xxxxxxx\\","xxxxxxxxxxxxxxx\"xx"]})", 1,
       R"("l"="xxxxxxxxxxx\"],xxxxxxx\\"|"xxxxxxxxxxxxxxx\"xx")"},
      {R"({"l":["abcdefgh","abcdefghi\\","abcdefg"],"s":"abcdefghijklmnopq"})", 1,
       R"("l"="abcdefgh"|"abcdefghi\\"|"abcdefg")"},
      // Nothing is cut where the page could fill the wrong list, or the text
      // is not what it seems.
      {"", 1, ""},
      {"{}", 1, ""},
      {"[1,2]", 1, ""},
      {R"({"a\u0062":[1,2]})", 1, ""},
      {R"({"l":[1],"l":[2,3]})", 1, ""},
      {R"({"l":[1,2],"l":3})", 1, ""},
      {R"({"l":[1,2}})", 1, ""},
      {R"({"l":[1,2])", 1, ""},
      {R"({"l":"open)", 1, ""},
      {R"({"l":[1,"xxxxxxxxxxxxxxxxxxxxxxx\"]})", 1, ""},
      {R"({"a":1 "l":[1,2]})", 1, ""},
      {R"({"l":[1,2]})", 0, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.want, outlined(c.text, c.piece)) << c.text << " / " << c.piece;
}

// ---- in slices ----

std::span<const std::uint8_t> spanOf(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::vector<std::uint8_t> packSliced(const SealInput& in, std::size_t budget) {
  Packing p(in);
  while (!p.step(spanOf(in.text), budget)) {
  }
  return p.take();
}

// An outcome as one text: code, stage, detail, header, document, outline.
std::string described(const Opened& o, const std::vector<std::uint32_t>& ol) {
  std::string s = o.code + "|" + o.stage + "|" + o.detail + "|" + o.header.dump() + "|" +
                  std::string(o.bytes.begin(), o.bytes.end()) + "|";
  for (const std::uint32_t v : ol) s += std::to_string(v) + ",";
  return s;
}

std::string openedAtOnce(std::string_view file, std::size_t piece) {
  const Opened o = unsealBytes(file, "BVSTOCK1");
  const std::string_view text(reinterpret_cast<const char*>(o.bytes.data()), o.bytes.size());
  return described(o, o.ok() && piece ? outline(text, piece) : std::vector<std::uint32_t>{});
}

std::string openedSliced(std::string_view file, std::size_t piece, std::size_t budget) {
  Opening op(file.size(), "BVSTOCK1", piece);
  while (!op.step(spanOf(file), budget)) {
  }
  Opened& o = op.outcome();
  return described(o, o.ok() && piece ? op.takeOutline() : std::vector<std::uint32_t>{});
}

const std::size_t kBudgets[] = {1, 3, 8, 25, 1001, SIZE_MAX};

// The file sealed a slice at a time is the file of one call, byte for byte,
// whatever the slices; opened a slice at a time, any file, intact or
// damaged at any stage, gives the one call's outcome.
TEST(SealSliced, PackAndOpenAsInOneCall) {
  std::string ascii, arabic, list = R"({"a":[)";
  for (int i = 0; i < 97; ++i) ascii += "stock " + std::to_string(i) + ";";
  for (int i = 0; i < 61; ++i) arabic += "رخام أبيض 🙂𝄞 ×";
  for (int i = 0; i < 300; ++i) list += (i ? ",\"" : "\"") + std::to_string(i) + "رخام\"";
  list += R"(],"s":"x,]","b":[1,2,3]})";
  const std::string texts[] = {"", "{}", "x", ascii, R"({"a":")" + arabic + R"("})", list};
  std::vector<std::string> files;
  for (const std::string& text : texts) {
    for (const std::uint32_t salt : {0u, 42u, 0xFFFFFFFFu}) {
      const SealInput in = input(text, salt);
      const std::vector<std::uint8_t> want = sealBytes(in);
      for (const std::size_t budget : kBudgets)
        ASSERT_EQ(want, packSliced(in, budget)) << text.size() << " bytes, salt " << salt << ", budget " << budget;
      files.emplace_back(want.begin(), want.end());
    }
  }

  // Damage of every kind, to the long file with lists.
  const std::string good = files.back();
  const std::size_t l1 = good.find('\n'), l2 = good.find('\n', l1 + 1);
  const std::string head = good.substr(0, l2 + 1), body = good.substr(l2 + 1);
  const auto at = [&](std::size_t i, char c) {
    std::string s = good;
    s[i] = s[i] == c ? 'B' : c;
    return s;
  };
  const auto replaced = [&](const std::string& from, const std::string& to) {
    std::string s = good;
    s.replace(s.find(from), from.size(), to);
    return s;
  };
  std::string wrapped = head, crlf;
  for (std::size_t i = 0; i + 1 < body.size(); i += 76) wrapped += body.substr(i, std::min<std::size_t>(76, body.size() - 1 - i)) + (i % 152 ? "\r\n" : " \t\n");
  for (const char c : good) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  SealInput bad = input("", 0);
  bad.text = "{\"a\":\"\xC3\x28\"}";
  const std::string noLf = head.substr(0, head.size() - 1);
  const std::string damaged[] = {
      "", "B", "BVSTOCK1", "BVSTOCK1\n", "BVSTOCK", "BVSTOCK1X\n{}", crlf, replaced("BVSTOCK1\n", "BVORDERS1\n"),
      good.substr(0, l1 + 1) + body, "BVSTOCK1\n" + std::string(40, '[') + std::string(40, ']') + "\n" + body,
      "BVSTOCK1\nnull\n" + body, "BVSTOCK1\n[1,2]\n" + body, noLf, head, wrapped, wrapped + "*",
      good.substr(0, good.size() - 1), good.substr(0, good.size() - 2), good + "=", good + "AAAA\n",
      at(l2 + 1, '*'), at(l2 + 40, '='), at(good.size() - 3, '!'), at(l2 + 1, 'A'), at(l2 + body.size() / 2, 'A'),
      at(good.size() - 4, 'A'), at(good.size() - 2, 'A'), replaced("\"salt\":4294967295", "\"salt\":42.5"),
      replaced("\"salt\":4294967295", "\"salt\":1"), replaced("\"salt\":4294967295", "\"salt\":null"),
      replaced("\"cipher\":", "\"cypher\":"), replaced("\"plain\":{\"len\":", "\"plain\":{\"lan\":"),
      std::string(seal(bad)),
  };
  for (const std::string& f : damaged) files.push_back(f);
  for (const std::string& file : files) {
    for (const std::size_t piece : {std::size_t{0}, std::size_t{16}}) {
      const std::string want = openedAtOnce(file, piece);
      for (const std::size_t budget : kBudgets)
        ASSERT_EQ(want, openedSliced(file, piece, budget)) << file.substr(0, 60) << " / budget " << budget;
    }
  }
  EXPECT_EQ("ok", outcome(wrapped));
  EXPECT_EQ("E_B64@payload", outcome(at(l2 + 1, '*')));
  EXPECT_EQ("E_CIPHER_CORRUPT@cipher", outcome(at(l2 + body.size() / 2, 'A')));
  EXPECT_EQ("E_UTF8@utf8", outcome(seal(bad)));
}

// The outline of a text scanned a few bytes at a time is the outline of one scan.
TEST(SealSliced, OutlineInRunsIsTheOutline) {
  const char* texts[] = {
      R"({"a":[1,2,3],"b":{"c":[4,5]},"d":[]})", " { \"l\" : [ 1 , 2 ] } ",
      R"({"s":"x,]","l":["a,b","c\"],d",[1,2],{"k":","}]})",
      R"({"l":["xxxxxxxxxxx\"],xxxxxxx\\","xxxxxxxxxxxxxxx\"xx"]})", R"({"a\u0062":[1,2]})",
      R"({"l":[1],"l":[2,3]})", R"({"l":[1,2}})", R"({"l":"open)", R"({"l":[1,"xxxxxxxxxxxxxxxxxxxxx\"]})", "{}", "",
      R"({"l":[1,2]} )", R"({"x":"\\")",
  };
  for (const char* t : texts) {
    for (const std::size_t piece : {std::size_t{1}, std::size_t{3}}) {
      for (const std::size_t budget : kBudgets) {
        Outliner o(piece);
        while (!o.step(t, budget)) {
        }
        EXPECT_EQ(outline(t, piece), o.take()) << t << " / " << piece << " / " << budget;
      }
    }
  }
}

// Through the seam: a handle that is unknown, closed or finished, a finish
// before the end and other bytes than begun with are coded refusals.
TEST(SealSliced, HandleMisuseIsACodedRefusal) {
  seam::Bytes out;
  const auto call = [&](const char* name, const Json& args, std::string_view bytes = {}) {
    return Json::parse(seam::call(name, args.dump(), spanOf(bytes), out));
  };
  const std::string doc = R"({"a":"رخام"})";
  const Json pack = {{"magic", "BVSTOCK1"}, {"salt", 9}, {"schema", 1}, {"written_at", "w"}, {"app_version", "v"},
                     {"counts", Json::object()}};
  const auto code = [](const Json& r) { return r["ok"].get<bool>() ? std::string("ok") : r["code"].get<std::string>(); };
  const Json id = call("sealPackBegin", pack, doc)["value"]["id"];
  EXPECT_EQ("E_ARGS", code(call("sealFinish", {{"id", id}})));
  EXPECT_EQ("E_ARGS", code(call("sealStep", {{"id", 12345}, {"work", 4}}, doc)));
  EXPECT_EQ("E_ARGS", code(call("sealStep", {{"id", "x"}}, doc)));
  Json st;
  do st = call("sealStep", {{"id", id}, {"work", 5}}, doc);
  while (st["ok"].get<bool>() && !st["value"]["done"].get<bool>());
  ASSERT_EQ("ok", code(st));
  EXPECT_EQ(1.0, st["value"]["progress"].get<double>());
  ASSERT_EQ("ok", code(call("sealFinish", {{"id", id}})));
  Json sealed = pack;
  sealed["text"] = doc;
  EXPECT_EQ(call("sealPack", sealed)["value"].get<std::string>(), std::string(out.begin(), out.end()));
  EXPECT_EQ("E_ARGS", code(call("sealStep", {{"id", id}}, doc)));
  EXPECT_EQ("E_ARGS", code(call("sealFinish", {{"id", id}})));
  EXPECT_EQ("ok", code(call("sealClose", {{"id", id}})));

  // Other bytes than begun with, or text that is no UTF-8: refused, and the handle is gone.
  const Json other = call("sealPackBegin", pack, doc)["value"]["id"];
  EXPECT_EQ("E_ARGS", code(call("sealStep", {{"id", other}}, "{}")));
  EXPECT_EQ("E_ARGS", code(call("sealStep", {{"id", other}}, doc)));
  const Json broken = call("sealPackBegin", pack, "{\"a\":\"\xC3\"}")["value"]["id"];
  const Json r = call("sealStep", {{"id", broken}}, "{\"a\":\"\xC3\"}");
  EXPECT_EQ("text must be UTF-8", r["detail"].get<std::string>());
  EXPECT_EQ("E_ARGS", code(call("sealPackBegin", Json{{"magic", "BV STOCK"}, {"salt", 1}, {"schema", 1}, {"written_at", "w"},
                                                      {"app_version", "v"}, {"counts", Json::object()}}, doc)));

  // An open is closed halfway, and an opening's answer is sealOpenBytes's.
  const std::string file = seal(input(doc, 5));
  const Json half = call("sealOpenBegin", {{"magic", "BVSTOCK1"}}, file)["value"]["id"];
  EXPECT_EQ("ok", code(call("sealStep", {{"id", half}, {"work", 3}}, file)));
  EXPECT_EQ("ok", code(call("sealClose", {{"id", half}})));
  EXPECT_EQ("E_ARGS", code(call("sealStep", {{"id", half}}, file)));
  EXPECT_EQ("E_ARGS", code(call("sealOpenBegin", {{"magic", "BVSTOCK1"}, {"outline", 0}}, file)));
  const Json whole = call("sealOpenBegin", {{"magic", "BVSTOCK1"}, {"outline", 4}}, file)["value"]["id"];
  EXPECT_TRUE(call("sealStep", {{"id", whole}}, file)["value"]["done"].get<bool>());
  const Json got = call("sealFinish", {{"id", whole}});
  const seam::Bytes doneBytes = out;
  const Json want = call("sealOpenBytes", {{"magic", "BVSTOCK1"}, {"outline", 4}}, file);
  EXPECT_EQ(want.dump(), got.dump());
  EXPECT_EQ(out, doneBytes);

  // Kept after the finish: the same answer with the byte count, the bytes
  // read in ranges, nothing else until closed.
  const Json kept = call("sealOpenBegin", {{"magic", "BVSTOCK1"}}, file)["value"]["id"];
  EXPECT_EQ("E_ARGS", code(call("sealRead", {{"id", kept}, {"from", 0}, {"to", 4}})));
  call("sealStep", {{"id", kept}}, file);
  Json keptAnswer = call("sealFinish", {{"id", kept}, {"keep", true}})["value"];
  EXPECT_EQ(doc.size(), keptAnswer["size"].get<std::size_t>());
  EXPECT_TRUE(out.empty());
  std::string read;
  for (int from = -3; from < 40; from += 5) {
    call("sealRead", {{"id", kept}, {"from", from}, {"to", from + 5}});
    read += std::string(out.begin(), out.end());
  }
  EXPECT_EQ(doc, read);
  EXPECT_EQ("E_ARGS", code(call("sealStep", {{"id", kept}}, file)));
  EXPECT_EQ("E_ARGS", code(call("sealFinish", {{"id", kept}})));
  keptAnswer.erase("size");
  EXPECT_EQ(call("sealOpenBytes", {{"magic", "BVSTOCK1"}}, file)["value"].dump(), keptAnswer.dump());
  call("sealClose", {{"id", kept}});
  EXPECT_EQ("E_ARGS", code(call("sealRead", {{"id", kept}, {"from", 0}, {"to", 4}})));
}

}  // namespace
}  // namespace bv::seal
