#include "zip/inflate.h"

#include <gtest/gtest.h>

#include <string>

#include "base/error.h"
#include "zip/test_deflate.h"

namespace bv::zip {
namespace {

using test::zlibDeflate;

// Text-like bytes with repeats near and far, so streams use literals,
// short and long matches and several blocks.
std::vector<std::uint8_t> sample(std::size_t n) {
  std::vector<std::uint8_t> v(n);
  std::uint32_t x = 12345;
  for (std::size_t i = 0; i < n; ++i) {
    x = x * 1103515245 + 12345;
    v[i] = (x >> 16) % 7 == 0 ? static_cast<std::uint8_t>(x >> 8) : static_cast<std::uint8_t>("<row r=\"1\">"[i % 11]);
  }
  return v;
}

std::string refusal(std::span<const std::uint8_t> in, std::size_t cap = 1 << 20) {
  try {
    inflate(in, cap);
  } catch (const Error& e) {
    EXPECT_EQ("E_INFLATE", e.code());
    return e.detail();
  }
  return "accepted";
}

// Bits packed least significant first; Huffman codes go most significant
// bit first, as RFC 1951 section 3.1.1 packs them.
struct Bits {
  std::vector<std::uint8_t> bytes;
  int used = 8;
  void put(std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) bit((v >> i) & 1);
  }
  void code(std::uint32_t c, int n) {
    for (int i = n - 1; i >= 0; --i) bit((c >> i) & 1);
  }
  void bit(int b) {
    if (used == 8) {
      bytes.push_back(0);
      used = 0;
    }
    bytes.back() |= static_cast<std::uint8_t>(b << used++);
  }
};

TEST(Inflate, GivesZlibInputBackAtBoundarySizes) {
  for (const std::size_t n : {0u, 1u, 257u, 258u, 32768u, 65535u, 65536u, 200000u}) {
    const auto in = sample(n);
    for (const auto& [level, strategy] : {std::pair{0, Z_DEFAULT_STRATEGY}, {1, Z_DEFAULT_STRATEGY},
                                          {9, Z_DEFAULT_STRATEGY}, {6, Z_FIXED}, {6, Z_HUFFMAN_ONLY}}) {
      const auto packed = zlibDeflate(in, level, strategy);
      EXPECT_EQ(in, inflate(packed, n)) << "n=" << n << " level=" << level << " strategy=" << strategy;
    }
  }
}

TEST(Inflate, OutputStopsAtTheCap) {
  const auto in = sample(5000);
  const auto packed = zlibDeflate(in);
  EXPECT_EQ(in, inflate(packed, 5000));
  EXPECT_EQ("inflate: too big", refusal(packed, 4999));
  // Stored blocks are held to the cap too.
  EXPECT_EQ("inflate: too big", refusal(zlibDeflate(in, 0), 4999));
}

// Room for the output is never taken past the cap (and the little room
// ahead the decoder writes into), neither for a stream of the size it said
// nor for one that would grow past the cap; and a decoder that only counts
// takes none and still knows how long the output was.
TEST(Inflate, RoomNeverGrowsPastTheCap) {
  constexpr std::size_t kSlack = 1024;
  for (const std::size_t n : {100000u, (1u << 20) + 123u}) {
    const auto packed = zlibDeflate(sample(n));
    Inflater honest(packed, n, n);
    while (!honest.step(n / 3)) {
    }
    EXPECT_EQ(n, honest.output().size());
    EXPECT_LE(honest.output().capacity(), n + kSlack) << n;
    Inflater counted(packed, n, Inflater::CountOnly{});
    while (!counted.step(1 << 16)) {
    }
    EXPECT_EQ(n, counted.length()) << n;
    EXPECT_EQ(0u, counted.output().capacity()) << n;
  }
  const std::vector<std::uint8_t> zeros(1 << 20, 0);
  const auto bomb = zlibDeflate(zeros, 9, Z_DEFAULT_STRATEGY, 8);
  for (const std::size_t cap : {3000000u, 1u << 22}) {
    Inflater f(bomb, cap);
    try {
      while (!f.step(1 << 20)) {
      }
      ADD_FAILURE() << "accepted";
    } catch (const Error& e) {
      EXPECT_EQ("inflate: too big", e.detail());
    }
    EXPECT_LE(f.output().capacity(), cap + kSlack) << cap;
  }
}

// Streams that give nothing for most of their input: empty fixed-code
// blocks (ten bits each), empty stored blocks, empty dynamic-code blocks
// with the smallest tables, then a block with the text. However little a
// step's input gives, the step ends within its work, counted by the input
// it reads; and counting only reads them as keeping does.
TEST(Inflate, StepsEndWithinTheirWorkWhateverTheStreamGives) {
  Bits fixed, dynamic;
  for (int i = 0; i < 4; ++i) fixed.put(0b010, 3), fixed.code(0, 7);
  for (int i = 0; i < 8; ++i) {
    dynamic.put(0b100, 3);                           // dynamic, not last
    dynamic.put(0, 5), dynamic.put(0, 5), dynamic.put(1, 4);  // 257 literal, 1 distance, 5 code-length codes
    for (const int len : {0, 0, 1, 0, 1}) dynamic.put(len, 3);  // code lengths of 16, 17, 18, 0, 8
    dynamic.code(1, 1), dynamic.put(127, 7);         // 18: 138 zeros
    dynamic.code(1, 1), dynamic.put(107, 7);         // 18: 118 zeros
    dynamic.code(0, 1), dynamic.code(0, 1);          // 8: code 256, 8: the distance code
    dynamic.code(0, 8);                              // end of block
  }
  const std::vector<std::uint8_t> stored = {0x00, 0x00, 0x00, 0xff, 0xff};
  const std::string text = "<row r=\"1\"/>";
  const auto tail = zlibDeflate(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  constexpr std::size_t kWork = 4096;
  for (const auto& [name, unit] : {std::pair{"fixed", fixed.bytes}, {"stored", stored}, {"dynamic", dynamic.bytes}}) {
    std::vector<std::uint8_t> in;
    while (in.size() < 100000) in.insert(in.end(), unit.begin(), unit.end());
    in.insert(in.end(), tail.begin(), tail.end());
    for (const bool count : {false, true}) {
      Inflater f = count ? Inflater(in, 1 << 20, Inflater::CountOnly{}) : Inflater(in, 1 << 20);
      std::size_t steps = 1, read = 0;
      while (!f.step(kWork)) {
        ++steps;
        EXPECT_LE(f.consumed() - read, kWork / Inflater::kInputCost + 8) << name;
        EXPECT_LE(f.spent(), kWork + Inflater::kTablesCost + 64 * Inflater::kInputCost) << name;
        read = f.consumed();
      }
      EXPECT_GE(steps, in.size() * Inflater::kInputCost / (kWork + Inflater::kTablesCost)) << name;
      EXPECT_EQ(text.size(), f.length()) << name;
      if (!count) {
        EXPECT_EQ(text, std::string(f.output().begin(), f.output().end())) << name;
      }
    }
  }
}

TEST(Inflate, RefusesBrokenStreams) {
  const auto packed = zlibDeflate(sample(3000));
  Bits type3;  // final block of the reserved type 3
  type3.put(1, 1);
  type3.put(3, 2);
  Bits farBack;  // fixed block opening with a copy: length 3, distance 1
  farBack.put(1, 1);
  farBack.put(1, 2);
  farBack.code(0b0000001, 7);
  farBack.code(0, 5);
  Bits badLength;  // fixed block with length symbol 286, which has no meaning
  badLength.put(1, 1);
  badLength.put(1, 2);
  badLength.code(0b11000110, 8);
  Bits noRepeatBase;  // dynamic block whose first length is "repeat previous"
  noRepeatBase.put(1, 1);
  noRepeatBase.put(2, 2);
  noRepeatBase.put(0, 5);
  noRepeatBase.put(0, 5);
  noRepeatBase.put(0, 4);          // four code-length codes: 16, 17, 18, 0
  for (int i = 0; i < 4; ++i) noRepeatBase.put(2, 3);
  noRepeatBase.code(0b01, 2);      // symbol 16 (codes go 0, 16, 17, 18)
  noRepeatBase.put(0, 8);
  Bits overfull;  // dynamic block whose code-length code has three 1-bit codes
  overfull.put(1, 1);
  overfull.put(2, 2);
  overfull.put(0, 5);
  overfull.put(0, 5);
  overfull.put(0, 4);
  for (int i = 0; i < 3; ++i) overfull.put(1, 3);
  overfull.put(0, 3);
  overfull.put(0, 8);

  const struct {
    const char* name;
    std::vector<std::uint8_t> in;
    const char* want;
  } cases[] = {
      {"empty input", {}, "inflate: eof"},
      {"cut in half", {packed.begin(), packed.begin() + static_cast<long>(packed.size() / 2)}, "inflate: eof"},
      {"stored block cut short", {0x01, 0x10, 0x00, 0xEF, 0xFF, 'a', 'b'}, "inflate: eof"},
      {"block type 3", type3.bytes, "inflate: bad block"},
      {"copy before the start", farBack.bytes, "inflate: bad distance"},
      {"length symbol 286", badLength.bytes, "inflate: bad code"},
      {"repeat with nothing before", noRepeatBase.bytes, "inflate: bad code"},
      {"over-subscribed code", overfull.bytes, "inflate: bad code"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.want, refusal(c.in)) << c.name;
}

TEST(Inflate, StoredBlockLengthIsNotComparedWithItsComplement) {
  const std::vector<std::uint8_t> in = {0x01, 0x02, 0x00, 0x00, 0x00, 'o', 'k'};
  EXPECT_EQ((std::vector<std::uint8_t>{'o', 'k'}), inflate(in, 10));
}

TEST(Inflate, EveryTruncationOrBitFlipEndsInAnswerOrRefusal) {
  const auto packed = zlibDeflate(sample(2000));
  for (std::size_t n = 0; n < packed.size(); ++n) {
    EXPECT_NE("accepted", refusal(std::span(packed).first(n), 2000)) << n;
    for (int bit = 0; bit < 8; ++bit) {
      auto flipped = packed;
      flipped[n] ^= static_cast<std::uint8_t>(1 << bit);
      try {
        EXPECT_LE(inflate(flipped, 2000).size(), 2000u);
      } catch (const Error& e) {
        EXPECT_EQ("E_INFLATE", e.code());
      }
    }
  }
}


// Slices of any size give the bytes and the refusals of one whole decode,
// stored blocks (level 0) and coded ones alike, broken streams included.
TEST(Inflate, SlicesGiveWhatOneDecodeGives) {
  auto sliced = [](std::span<const std::uint8_t> in, std::size_t cap, std::size_t work) -> std::string {
    try {
      Inflater f(in, cap, cap);
      while (!f.step(work)) {
      }
      return std::string(f.output().begin(), f.output().end());
    } catch (const Error& e) {
      return "refused: " + e.detail();
    }
  };
  auto whole = [](std::span<const std::uint8_t> in, std::size_t cap) -> std::string {
    try {
      const auto out = inflate(in, cap);
      return std::string(out.begin(), out.end());
    } catch (const Error& e) {
      return "refused: " + e.detail();
    }
  };
  for (const int level : {0, 1, 9}) {
    const auto packed = zlibDeflate(sample(70000), level);
    for (const std::size_t work : {1u, 7u, 4096u, 100000u}) {
      EXPECT_EQ(whole(packed, 70000), sliced(packed, 70000, work)) << level << " " << work;
      EXPECT_EQ("refused: inflate: too big", sliced(packed, 69999, work)) << level << " " << work;
      for (const std::size_t n : {packed.size() / 3, packed.size() - 1}) {
        auto broken = packed;
        broken[n] ^= 0x10;
        EXPECT_EQ(whole(broken, 70000), sliced(broken, 70000, work)) << level << " " << work << " " << n;
        EXPECT_EQ(whole(std::span(packed).first(n), 70000), sliced(std::span(packed).first(n), 70000, work));
      }
    }
  }
}

}  // namespace
}  // namespace bv::zip
