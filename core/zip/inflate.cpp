// DEFLATE decoding after RFC 1951. Bits are taken least significant first;
// Huffman codes are canonical. A code of up to kFastBits bits is found in one
// look-up of the next input bits; a longer one, or one near the end of the
// input, is decoded one bit at a time against the count of codes of each
// length, so a stream that ends early fails exactly where its bits run out.
// The tables are small, which keeps a hostile stream of many tiny dynamic
// blocks cheap.
//
//   block:   BFINAL(1) BTYPE(2)
//     00 stored   align to byte, LEN(16) NLEN(16), LEN raw bytes
//     01 fixed    literal/length codes 0-287, distance codes 0-29 (5 bits)
//     10 dynamic  HLIT(5)+257 HDIST(5)+1 HCLEN(4)+4, code-length code
//                 lengths (3 bits each, in kClOrder), then the two tables'
//                 lengths coded with 16 (repeat 3-6), 17 (zeros 3-10),
//                 18 (zeros 11-138)
#include "zip/inflate.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "base/error.h"

namespace bv::zip {
namespace {

constexpr int kMaxBits = 15;
constexpr int kFast = Inflater::kFastBits;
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

using Code = Inflater::Code;

std::uint32_t reversed(std::uint32_t code, int len) {
  std::uint32_t r = 0;
  for (int i = 0; i < len; ++i, code >>= 1) r = (r << 1) | (code & 1);
  return r;
}

// Builds the code from code lengths (0 = unused). An over-subscribed set is
// no prefix code and is refused; an incomplete one is allowed (a block with
// one distance code has one), and a code it lacks fails when met. With
// `withFast` false the table of short codes is left as it was: the code is
// then decoded bit by bit (decodeSlow), which suits the code-length code,
// used for a few hundred symbols at most.
void build(Code& h, std::span<const std::uint8_t> lengths, bool withFast = true) {
  std::fill(std::begin(h.count), std::end(h.count), std::uint16_t{0});
  // Unused symbols, most of the table of a small block, are passed over a
  // word at a time: a stream of tiny blocks builds a table for each.
  const std::size_t size = lengths.size();
  const auto zeros = [&](std::size_t i) {
    std::uint64_t w = 1;
    if (size - i >= 8) std::memcpy(&w, lengths.data() + i, 8);
    return w == 0;
  };
  for (std::size_t i = 0; i < size;) {
    if (zeros(i)) {
      i += 8;
      continue;
    }
    ++h.count[lengths[i++]];
  }
  int left = 1;
  for (int len = 1; len <= kMaxBits; ++len) {
    left = (left << 1) - h.count[len];
    if (left < 0) fail("inflate: bad code");
  }
  std::array<std::uint16_t, kMaxBits + 2> offs{};
  for (int len = 1; len < kMaxBits; ++len) offs[len + 1] = offs[len] + h.count[len];
  for (std::size_t sym = 0; sym < size;) {
    if (zeros(sym)) {
      sym += 8;
      continue;
    }
    if (lengths[sym] != 0) h.symbol[offs[lengths[sym]]++] = static_cast<std::uint16_t>(sym);
    ++sym;
  }
  h.count[0] = 0;
  if (!withFast) return;
  // Canonical codes in order of length, then of symbol; the input holds
  // them most significant bit first, so the table is indexed by the
  // reversed code and every longer bit pattern that starts with it.
  std::fill(std::begin(h.fast), std::end(h.fast), std::uint16_t{0});
  std::uint32_t code = 0;
  std::size_t k = 0;
  for (int len = 1; len <= kMaxBits; ++len) {
    for (int n = 0; n < h.count[len]; ++n, ++k, ++code) {
      if (len > kFast) continue;
      const std::uint16_t entry = static_cast<std::uint16_t>(h.symbol[k] << 4 | len);
      for (std::uint32_t at = reversed(code, len); at < (1u << kFast); at += 1u << len) h.fast[at] = entry;
    }
    code <<= 1;
  }
}

}  // namespace

// The room ahead that `codes` writes into: the longest match and two words
// of overshoot.
constexpr std::size_t kAhead = 258 + 16;

Inflater::Inflater(std::span<const std::uint8_t> in, std::size_t cap, std::size_t expect) : in_(in), cap_(cap) {
  // With the room ahead, a stream of the size it said never moves its bytes.
  if (expect > 0) out_.reserve(std::min(expect, cap) + kAhead);
}

Inflater::Inflater(std::span<const std::uint8_t> in, std::size_t cap, CountOnly) : in_(in), cap_(cap), count_(true) {}

void Inflater::countOnly() {
  if (count_) return;
  counted_ = out_.size();
  count_ = true;
  std::vector<std::uint8_t>().swap(out_);
}

// Whole bytes into the bit buffer while there is room and input; it holds
// at most 63 bits, so a word can be shifted in above them.
void Inflater::refill() {
  while (bitCount_ < 56 && pos_ < in_.size()) {
    bitBuf_ |= static_cast<std::uint64_t>(in_[pos_++]) << bitCount_;
    bitCount_ += 8;
  }
}

int Inflater::bits(int need) {
  if (bitCount_ < need) {
    refill();
    if (bitCount_ < need) fail("inflate: eof");
  }
  const int v = static_cast<int>(bitBuf_ & ((1u << need) - 1));
  bitBuf_ >>= need;
  bitCount_ -= need;
  return v;
}

void Inflater::room(std::size_t n) const {
  if (n > cap_ - length()) fail("inflate: too big");
}

[[gnu::noinline]] int Inflater::decodeSlow(const Code& h) {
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

[[gnu::always_inline]] inline int Inflater::decode(const Code& h) {
  if (bitCount_ < kFast) refill();
  if (bitCount_ >= kFast) {
    const std::uint16_t e = h.fast[bitBuf_ & ((1u << kFast) - 1)];
    if (e != 0) {
      const int len = e & 15;
      bitBuf_ >>= len;
      bitCount_ -= len;
      return e >> 4;
    }
  }
  return decodeSlow(h);
}

bool Inflater::step(std::size_t work) {
  // The cap itself is kept by `room`: output that reached it may still end
  // its block, and anything more is refused.
  work = std::max<std::size_t>(work, 1);
  const std::size_t out0 = length(), in0 = pos_, tables0 = tables_;
  std::size_t blocks = 0;
  // A stored block's header gives back bytes read ahead, maybe in an
  // earlier step.
  const auto cost = [&] {
    return (length() - out0) + kInputCost * (pos_ > in0 ? pos_ - in0 : 0) + kBlockCost * blocks +
           kTablesCost * (tables_ - tables0);
  };
  for (;;) {
    const std::size_t used = cost();
    if (state_ == State::Done || used >= work) {
      spent_ = used;
      return state_ == State::Done;
    }
    const std::size_t left = work - used;
    switch (state_) {
      case State::Header:
        header();
        ++blocks;
        break;
      case State::Stored: {
        // Each stored byte is a byte in and a byte out.
        const std::size_t n = std::min(storedLeft_, std::max<std::size_t>(1, left / (1 + kInputCost)));
        if (count_) counted_ += n;
        else out_.insert(out_.end(), in_.begin() + static_cast<std::ptrdiff_t>(pos_),
                         in_.begin() + static_cast<std::ptrdiff_t>(pos_ + n));
        pos_ += n;
        storedLeft_ -= n;
        if (storedLeft_ == 0) state_ = last_ ? State::Done : State::Header;
        break;
      }
      case State::Codes: {
        const std::size_t until = left > SIZE_MAX - length() ? SIZE_MAX : length() + left;
        const std::size_t inUntil = pos_ + std::max<std::size_t>(1, left / kInputCost);
        if (count_ ? codes<true>(until, inUntil) : codes<false>(until, inUntil)) state_ = last_ ? State::Done : State::Header;
        break;
      }
      case State::Done: break;
    }
  }
}

void Inflater::header() {
  last_ = bits(1) == 1;
  switch (bits(2)) {
    case 0: {
      // To the byte boundary: whole bytes still in the buffer go back.
      pos_ -= static_cast<std::size_t>(bitCount_ / 8);
      bitBuf_ = 0;
      bitCount_ = 0;
      if (in_.size() - pos_ < 4) fail("inflate: eof");
      const std::size_t len = in_[pos_] | (in_[pos_ + 1] << 8);
      pos_ += 4;  // the complement is not compared
      if (in_.size() - pos_ < len) fail("inflate: eof");
      room(len);
      storedLeft_ = len;
      state_ = len == 0 ? (last_ ? State::Done : State::Header) : State::Stored;
      return;
    }
    case 1:
      // A fixed block that ends at once (its end code is seven zero bits)
      // is done here: millions of them in a row must cost little each.
      if (bitCount_ < 7) refill();
      if (bitCount_ >= 7 && (bitBuf_ & 0x7f) == 0) {
        bitBuf_ >>= 7;
        bitCount_ -= 7;
        state_ = last_ ? State::Done : State::Header;
        return;
      }
      if (!fixedBuilt_) {
        std::array<std::uint8_t, kMaxLitCodes> l{};
        for (int i = 0; i < 144; ++i) l[i] = 8;
        for (int i = 144; i < 256; ++i) l[i] = 9;
        for (int i = 256; i < 280; ++i) l[i] = 7;
        for (int i = 280; i < kMaxLitCodes; ++i) l[i] = 8;
        build(fixedLit_, l);
        std::array<std::uint8_t, 30> d{};
        d.fill(5);
        build(fixedDist_, d);
        fixedBuilt_ = true;
      }
      curLit_ = &fixedLit_;
      curDist_ = &fixedDist_;
      state_ = State::Codes;
      return;
    case 2:
      ++tables_;
      dynamic();
      curLit_ = &lit_;
      curDist_ = &dist_;
      state_ = State::Codes;
      return;
    default: fail("inflate: bad block");
  }
}

struct Inflater::WordBits {
  Inflater& f;
  std::uint64_t bb;
  int bc;
  std::size_t extra(int k) {
    const std::size_t v = static_cast<std::size_t>(bb & ((std::uint64_t{1} << k) - 1));
    bb >>= k;
    bc -= k;
    return v;
  }
  int decode(const Code& h) {
    const std::uint16_t e = h.fast[bb & ((1u << kFast) - 1)];
    if (e != 0) {
      extra(e & 15);
      return e >> 4;
    }
    f.bitBuf_ = bb, f.bitCount_ = bc;
    const int sym = f.decodeSlow(h);
    bb = f.bitBuf_, bc = f.bitCount_;
    return sym;
  }
};

struct Inflater::OwnBits {
  Inflater& f;
  std::size_t extra(int k) { return static_cast<std::size_t>(f.bits(k)); }
  int decode(const Code& h) { return f.decode(h); }
};

// One symbol of the current block: a literal, a match of a length and a
// distance back into the output, or the end of the block (true). Output is
// written at `n` through `buf`, which has room for the longest match and
// two words more past `n`: a match is copied a word at a time where its
// source lies wholly behind each word, and may write past its end.
template <bool kCount, class Bits>
[[gnu::always_inline]] inline bool Inflater::symbol(Bits& b, const Code& lit, const Code& dist, std::uint8_t* buf,
                                                    std::size_t& n) {
  const int sym = b.decode(lit);
  if (sym < 256) {
    if (n >= cap_) fail("inflate: too big");
    if constexpr (!kCount) buf[n] = static_cast<std::uint8_t>(sym);
    ++n;
    return false;
  }
  if (sym == kEndOfBlock) return true;
  const int li = sym - 257;
  if (li >= static_cast<int>(kLenBase.size())) fail("inflate: bad code");
  const std::size_t len = kLenBase[li] + b.extra(kLenExtra[li]);
  const int di = b.decode(dist);
  if (di >= static_cast<int>(kDistBase.size())) fail("inflate: bad code");
  const std::size_t d = kDistBase[di] + b.extra(kDistExtra[di]);
  if (d > n) fail("inflate: bad distance");
  if (len > cap_ - n) fail("inflate: too big");
  if constexpr (!kCount) {
    std::uint8_t* o = buf + n;
    const std::uint8_t* from = o - d;
    if (d >= 16) {
      for (std::size_t k = 0; k < len; k += 16) {
        std::memcpy(o + k, from + k, 8);
        std::memcpy(o + k + 8, from + k + 8, 8);
      }
    } else if (d >= 8) {
      for (std::size_t k = 0; k < len; k += 8) std::memcpy(o + k, from + k, 8);
    } else if (d == 1) {
      std::memset(o, *from, len);
    } else {
      // Byte by byte: the copy overlaps the bytes it is writing.
      for (std::size_t k = 0; k < len; ++k) o[k] = from[k];
    }
  }
  n += len;
  return false;
}

// Symbols of the current block until its end (true), or until the output
// reaches `until` or the input `inUntil` (false; the next call goes on where
// this one stopped). The output is written through a pointer into room
// taken ahead (a match may write a few bytes past its end, later written
// over), and cut back to what was written when the call ends. Counting
// only (kCount), nothing is written and no room is taken.
//
// While eight more input bytes are there, the bit buffer is filled a word
// at a time to at least 56 bits, enough for a whole length and distance
// (15 + 5 + 15 + 13 bits), so the symbols of one step take their bits
// without asking for more. The bits a word load puts above the count are
// those of the next byte, just where a byte-wise fill would put them.
template <bool kCount>
bool Inflater::codes(std::size_t until, std::size_t inUntil) {
  const Code& lit = *curLit_;
  const Code& dist = *curDist_;
  std::size_t n = length();
  bool ended = false;
  const std::uint8_t* const in = in_.data();
  const std::size_t wordEnd = in_.size() >= 8 ? in_.size() - 8 : 0;  // a word load from at most here
  bool grown = false;
  while (n < until && pos_ < inUntil) {
    if (!kCount && out_.size() - n < kAhead) {
      // The first room of a call is what one symbol needs, so a block that
      // ends at once (an empty one) clears no room it never uses. Then
      // 64 KiB more at a time (a new size is zeroed), within the room
      // already taken while it lasts; room is taken twice as large each
      // time, but never past the cap and the room ahead of it, so output
      // refused at the cap never took more than the cap.
      const std::size_t most = cap_ + kAhead;
      const std::size_t want = std::min(n + (grown ? std::max(kAhead, std::size_t{1} << 16) : kAhead), most);
      if (want > out_.capacity()) out_.reserve(std::min(std::max(want, 2 * out_.capacity()), most));
      out_.resize(want);
      grown = true;
    }
    std::uint8_t* const buf = kCount ? nullptr : out_.data();
    if (in_.size() >= 8 && pos_ <= wordEnd) {
      // A symbol may start at most here.
      const std::size_t room = kCount ? SIZE_MAX : out_.size() - kAhead;
      WordBits b{*this, bitBuf_, bitCount_};
      while (n < until && n <= room && pos_ <= wordEnd && pos_ < inUntil) {
        std::uint64_t w;
        std::memcpy(&w, in + pos_, 8);
        b.bb |= w << b.bc;  // bc is at most 63
        pos_ += static_cast<std::size_t>((63 - b.bc) >> 3);
        b.bc |= 56;
        if (symbol<kCount>(b, lit, dist, buf, n)) {
          ended = true;
          break;
        }
      }
      bitBuf_ = b.bb;
      bitCount_ = b.bc;
      if (ended) break;
      continue;
    }
    OwnBits b{*this};
    if (symbol<kCount>(b, lit, dist, buf, n)) {
      ended = true;
      break;
    }
  }
  if constexpr (kCount) counted_ = n;
  else out_.resize(n);
  return ended;
}

void Inflater::dynamic() {
  const int nlen = bits(5) + 257;
  const int ndist = bits(5) + 1;
  const int ncode = bits(4) + 4;
  if (nlen > 286 || ndist > 30) fail("inflate: bad code");
  std::array<std::uint8_t, 19> cl{};
  for (int i = 0; i < ncode; ++i) cl[kClOrder[i]] = static_cast<std::uint8_t>(bits(3));
  build(cl_, cl, false);

  std::array<std::uint8_t, kMaxLitCodes + kMaxDistCodes> lengths{};
  int n = 0;
  while (n < nlen + ndist) {
    const int sym = decodeSlow(cl_);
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
    std::fill_n(lengths.begin() + n, repeat, value);
    n += repeat;
  }
  // Without an end-of-block code the block could never end.
  if (lengths[kEndOfBlock] == 0) fail("inflate: bad code");
  build(lit_, std::span(lengths).first(nlen));
  build(dist_, std::span(lengths).subspan(nlen, ndist));
}

std::vector<std::uint8_t> inflate(std::span<const std::uint8_t> in, std::size_t cap) {
  Inflater f(in, cap);
  while (!f.step(SIZE_MAX)) {
  }
  return std::move(f.output());
}

}  // namespace bv::zip
