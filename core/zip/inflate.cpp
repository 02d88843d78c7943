// DEFLATE decoding after RFC 1951. Bits are taken least significant first;
// Huffman codes are canonical and decoded one bit at a time against the
// count of codes of each length, which needs no large tables and keeps a
// hostile stream of many tiny dynamic blocks cheap.
//
//   block:   BFINAL(1) BTYPE(2)
//     00 stored   align to byte, LEN(16) NLEN(16), LEN raw bytes
//     01 fixed    literal/length codes 0-287, distance codes 0-29 (5 bits)
//     10 dynamic  HLIT(5)+257 HDIST(5)+1 HCLEN(4)+4, code-length code
//                 lengths (3 bits each, in kClOrder), then the two tables'
//                 lengths coded with 16 (repeat 3-6), 17 (zeros 3-10),
//                 18 (zeros 11-138)
#include "zip/inflate.h"

#include <array>

#include "base/error.h"

namespace bv::zip {
namespace {

constexpr int kMaxBits = 15;
constexpr int kMaxLitCodes = 288;
constexpr int kMaxDistCodes = 32;
constexpr int kEndOfBlock = 256;

constexpr std::array<std::uint16_t, 29> kLenBase = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                    31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, 29> kLenExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                    2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint16_t, 30> kDistBase = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,
                                                     33,  49,  65,  97,  129, 193,  257,  385,  513,  769,
                                                     1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<std::uint8_t, 30> kDistExtra = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                     6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr std::array<std::uint8_t, 19> kClOrder = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

[[noreturn]] void fail(const char* what) { throw Error("E_INFLATE", what); }

// A canonical Huffman code: how many codes have each length, and the symbols
// in code order.
struct Huffman {
  std::array<std::uint16_t, kMaxBits + 1> count{};
  std::array<std::uint16_t, kMaxLitCodes> symbol{};
};

// Builds the code from code lengths (0 = unused). An over-subscribed set is
// no prefix code and is refused; an incomplete one is allowed (a block with
// one distance code has one), and a code it lacks fails when met.
Huffman build(std::span<const std::uint8_t> lengths) {
  Huffman h;
  for (const std::uint8_t len : lengths) ++h.count[len];
  int left = 1;
  for (int len = 1; len <= kMaxBits; ++len) {
    left = (left << 1) - h.count[len];
    if (left < 0) fail("inflate: bad code");
  }
  std::array<std::uint16_t, kMaxBits + 2> offs{};
  for (int len = 1; len < kMaxBits; ++len) offs[len + 1] = offs[len] + h.count[len];
  for (std::size_t sym = 0; sym < lengths.size(); ++sym)
    if (lengths[sym] != 0) h.symbol[offs[lengths[sym]]++] = static_cast<std::uint16_t>(sym);
  return h;
}

class Inflater {
 public:
  Inflater(std::span<const std::uint8_t> in, std::size_t cap) : in_(in), cap_(cap) {}

  std::vector<std::uint8_t> run() {
    bool last = false;
    while (!last) {
      last = bits(1) == 1;
      switch (bits(2)) {
        case 0: stored(); break;
        case 1: fixed(); break;
        case 2: dynamic(); break;
        default: fail("inflate: bad block");
      }
    }
    return std::move(out_);
  }

 private:
  int bits(int need) {
    std::uint32_t v = bitBuf_;
    while (bitCount_ < need) {
      if (pos_ >= in_.size()) fail("inflate: eof");
      v |= static_cast<std::uint32_t>(in_[pos_++]) << bitCount_;
      bitCount_ += 8;
    }
    bitBuf_ = v >> need;
    bitCount_ -= need;
    return static_cast<int>(v & ((1u << need) - 1));
  }

  void room(std::size_t n) {
    if (n > cap_ - out_.size()) fail("inflate: too big");
  }

  void stored() {
    bitBuf_ = 0;
    bitCount_ = 0;
    if (in_.size() - pos_ < 4) fail("inflate: eof");
    const std::size_t len = in_[pos_] | (in_[pos_ + 1] << 8);
    pos_ += 4;  // the complement is not compared
    if (in_.size() - pos_ < len) fail("inflate: eof");
    room(len);
    out_.insert(out_.end(), in_.begin() + static_cast<std::ptrdiff_t>(pos_),
                in_.begin() + static_cast<std::ptrdiff_t>(pos_ + len));
    pos_ += len;
  }

  int decode(const Huffman& h) {
    int code = 0;   // bits read so far
    int first = 0;  // first code of the current length
    int index = 0;  // index of that first code in the symbol list
    for (int len = 1; len <= kMaxBits; ++len) {
      code |= bits(1);
      const int count = h.count[len];
      if (code - count < first) return h.symbol[index + (code - first)];
      index += count;
      first = (first + count) << 1;
      code <<= 1;
    }
    fail("inflate: bad code");
  }

  void codes(const Huffman& lit, const Huffman& dist) {
    for (;;) {
      const int sym = decode(lit);
      if (sym < 256) {
        room(1);
        out_.push_back(static_cast<std::uint8_t>(sym));
        continue;
      }
      if (sym == kEndOfBlock) return;
      const int li = sym - 257;
      if (li >= static_cast<int>(kLenBase.size())) fail("inflate: bad code");
      const std::size_t len = kLenBase[li] + static_cast<std::size_t>(bits(kLenExtra[li]));
      const int di = decode(dist);
      if (di >= static_cast<int>(kDistBase.size())) fail("inflate: bad code");
      const std::size_t d = kDistBase[di] + static_cast<std::size_t>(bits(kDistExtra[di]));
      if (d > out_.size()) fail("inflate: bad distance");
      room(len);
      // Byte by byte: a copy may overlap the bytes it is writing.
      std::size_t from = out_.size() - d;
      for (std::size_t k = 0; k < len; ++k) out_.push_back(out_[from++]);
    }
  }

  void fixed() {
    if (!fixedBuilt_) {
      std::array<std::uint8_t, kMaxLitCodes> l{};
      for (int i = 0; i < 144; ++i) l[i] = 8;
      for (int i = 144; i < 256; ++i) l[i] = 9;
      for (int i = 256; i < 280; ++i) l[i] = 7;
      for (int i = 280; i < kMaxLitCodes; ++i) l[i] = 8;
      fixedLit_ = build(l);
      std::array<std::uint8_t, 30> d{};
      d.fill(5);
      fixedDist_ = build(d);
      fixedBuilt_ = true;
    }
    codes(fixedLit_, fixedDist_);
  }

  void dynamic() {
    const int nlen = bits(5) + 257;
    const int ndist = bits(5) + 1;
    const int ncode = bits(4) + 4;
    if (nlen > 286 || ndist > 30) fail("inflate: bad code");
    std::array<std::uint8_t, 19> cl{};
    for (int i = 0; i < ncode; ++i) cl[kClOrder[i]] = static_cast<std::uint8_t>(bits(3));
    const Huffman clCode = build(cl);

    std::array<std::uint8_t, kMaxLitCodes + kMaxDistCodes> lengths{};
    int n = 0;
    while (n < nlen + ndist) {
      const int sym = decode(clCode);
      if (sym < 16) {
        lengths[n++] = static_cast<std::uint8_t>(sym);
        continue;
      }
      std::uint8_t value = 0;
      int repeat = 0;
      if (sym == 16) {
        if (n == 0) fail("inflate: bad code");  // nothing to repeat
        value = lengths[n - 1];
        repeat = 3 + bits(2);
      } else if (sym == 17) {
        repeat = 3 + bits(3);
      } else {
        repeat = 11 + bits(7);
      }
      if (n + repeat > nlen + ndist) fail("inflate: bad code");
      while (repeat-- > 0) lengths[n++] = value;
    }
    // Without an end-of-block code the block could never end.
    if (lengths[kEndOfBlock] == 0) fail("inflate: bad code");
    const Huffman lit = build(std::span(lengths).first(nlen));
    const Huffman dist = build(std::span(lengths).subspan(nlen, ndist));
    codes(lit, dist);
  }

  std::span<const std::uint8_t> in_;
  std::size_t cap_;
  std::size_t pos_ = 0;
  std::uint32_t bitBuf_ = 0;
  int bitCount_ = 0;
  std::vector<std::uint8_t> out_;
  bool fixedBuilt_ = false;
  Huffman fixedLit_;
  Huffman fixedDist_;
};

}  // namespace

std::vector<std::uint8_t> inflate(std::span<const std::uint8_t> in, std::size_t cap) {
  return Inflater(in, cap).run();
}

}  // namespace bv::zip
