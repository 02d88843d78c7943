#include "seal/seal_pass.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "codec/base64.h"
#include "codec/crc32.h"
#include "codec/fnv1a.h"
#include "seal/keystream.h"

namespace bv::seal {
namespace {

// Twelve bits to their two characters, the first in the low byte.
constexpr std::array<std::uint16_t, 4096> makePairs() {
  std::array<std::uint16_t, 4096> t{};
  for (std::uint32_t v = 0; v < 4096; ++v)
    t[v] = static_cast<std::uint16_t>(static_cast<unsigned char>(codec::kBase64Alphabet[v >> 6]) |
                                      static_cast<unsigned char>(codec::kBase64Alphabet[v & 63]) << 8);
  return t;
}
constexpr std::array<std::uint16_t, 4096> kPairs = makePairs();

// Per place in a group of four characters, each character's bits where they
// land in the three bytes (the first byte low); anything else sets the top
// bit, which no byte reaches.
constexpr std::uint32_t kNotBase64 = 0x80000000u;
using Places = std::array<std::array<std::uint32_t, 256>, 4>;
constexpr Places makePlaces() {
  Places t{};
  for (auto& place : t)
    for (auto& v : place) v = kNotBase64;
  for (std::uint32_t i = 0; i < 64; ++i) {
    const auto c = static_cast<unsigned char>(codec::kBase64Alphabet[i]);
    t[0][c] = i << 2;
    t[1][c] = (i >> 4) | (i & 15) << 12;
    t[2][c] = (i >> 2) << 8 | (i & 3) << 22;
    t[3][c] = i << 16;
  }
  return t;
}
constexpr Places kPlaces = makePlaces();

// 24 bytes a block: three words of the checks, eight groups of base64.
constexpr std::size_t kBlock = 24;
constexpr std::size_t kBlockChars = 32;

std::uint64_t load64(const std::uint8_t* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

void store64(std::uint8_t* p, std::uint64_t w) { std::memcpy(p, &w, 8); }

// FNV-1a over the eight bytes of a word, first to last.
std::uint32_t fnvOn(std::uint32_t h, std::uint64_t w) {
  for (int k = 0; k < 64; k += 8) h = codec::fnvMix(h ^ static_cast<std::uint8_t>(w >> k));
  return h;
}

// The same, last byte first.
std::uint32_t fnvBack(std::uint32_t h, std::uint64_t w) {
  for (int k = 56; k >= 0; k -= 8) h = codec::fnvMix(h ^ static_cast<std::uint8_t>(w >> k));
  return h;
}

void encodeBlock(const std::uint8_t* c, std::uint8_t* o) {
  for (std::size_t g = 0; g < 8; ++g, c += 3, o += 4) {
    const std::uint32_t v = std::uint32_t{c[0]} << 16 | std::uint32_t{c[1]} << 8 | c[2];
    std::memcpy(o, &kPairs[v >> 12], 2);
    std::memcpy(o + 2, &kPairs[v & 0xFFFu], 2);
  }
}

// One group of four alphabet characters as its three bytes (the first low);
// kNotBase64 is set when one is not.
std::uint32_t decodeGroup(const std::uint8_t* t) {
  return kPlaces[0][t[0]] | kPlaces[1][t[1]] | kPlaces[2][t[2]] | kPlaces[3][t[3]];
}

// 32 alphabet characters as three words; false when one is not.
bool decodeBlock(const std::uint8_t* t, std::uint64_t x[3]) {
  std::uint8_t c[kBlock + 1];
  std::uint32_t seen = 0;
  for (std::size_t g = 0; g < 8; ++g) {
    const std::uint32_t v = decodeGroup(t + 4 * g);
    seen |= v;
    std::memcpy(c + 3 * g, &v, 4);
  }
  std::memcpy(x, c, kBlock);
  return (seen & kNotBase64) == 0;
}

// The last group: "=" only in its last one or two places, and bits no byte
// uses zero, so a text has one meaning. The byte count, or -1.
int decodeLast(const std::uint8_t* t, std::uint8_t out[3]) {
  int pads = t[3] == '=' ? (t[2] == '=' ? 2 : 1) : 0;
  std::uint8_t g[4] = {t[0], t[1], pads == 2 ? std::uint8_t{'A'} : t[2], pads ? std::uint8_t{'A'} : t[3]};
  const std::uint32_t v = decodeGroup(g);
  if (v & kNotBase64) return -1;
  if ((pads == 1 && (v >> 16) != 0) || (pads == 2 && (v >> 8) != 0)) return -1;
  std::memcpy(out, &v, 3);
  return 3 - pads;
}

}  // namespace

SealPassRun::SealPassRun(std::size_t size, std::uint32_t salt) : n_(size), keys_(Keystream::start(salt)) {}

bool SealPassRun::step(std::span<const std::uint8_t> plain, std::uint8_t* out, std::size_t upTo) {
  const std::uint8_t* p = plain.data();
  const std::size_t n = n_;
  Keystream keys = keys_;
  std::uint32_t plainReg = plainReg_, cipherReg = cipherReg_, f = f_, b = b_;
  std::uint8_t c[kBlock];
  std::size_t i = at_;
  out += i / kBlock * kBlockChars;
  for (; i + kBlock <= upTo; i += kBlock, out += kBlockChars) {
    for (std::size_t w = 0; w < kBlock; w += 8) {
      const std::uint64_t x = load64(p + i + w);
      plainReg = codec::crc32Fold8(plainReg, x);
      f = fnvOn(f, x);
      b = fnvBack(b, load64(p + n - 8 - i - w));
      const std::uint64_t y = x ^ keys.next8();
      cipherReg = codec::crc32Fold8(cipherReg, y);
      store64(c + w, y);
    }
    encodeBlock(c, out);
  }
  if (upTo >= n) {
    const std::size_t rest = n - i;
    for (std::size_t k = 0; k < rest; ++k, ++i) {
      plainReg = codec::crc32Fold1(plainReg, p[i]);
      f = codec::fnvMix(f ^ p[i]);
      b = codec::fnvMix(b ^ p[n - 1 - i]);
      c[k] = static_cast<std::uint8_t>(p[i] ^ keys.next1());
      cipherReg = codec::crc32Fold1(cipherReg, c[k]);
    }
    codec::base64EncodeAt(out, {c, rest});
  }
  keys_ = keys;
  plainReg_ = plainReg;
  cipherReg_ = cipherReg;
  f_ = f;
  b_ = b;
  at_ = i;
  return at_ >= n;
}

std::size_t SealPassRun::stop(std::size_t budget) const {
  const std::size_t blocks = std::max<std::size_t>(1, budget / kBlock);
  const std::size_t whole = n_ / kBlock * kBlock;
  if (whole - at_ <= blocks * kBlock) return n_;
  return at_ + blocks * kBlock;
}

std::size_t SealPassRun::charsTo(std::size_t upTo) const {
  return upTo >= n_ ? (n_ + 2) / 3 * 4 : upTo / kBlock * kBlockChars;
}

PassResult SealPassRun::result() const {
  return {{static_cast<std::uint32_t>(n_), ~plainReg_, f_, b_}, ~cipherReg_};
}

PassResult sealPass(std::span<const std::uint8_t> plain, std::uint32_t salt, std::uint8_t* out) {
  SealPassRun run(plain.size(), salt);
  run.step(plain, out, plain.size());
  return run.result();
}

// The bytes are decoded from both ends at once: blocks from the front feed
// the forward FNV run and the CRCs, blocks from the back the backward run;
// then each run goes on over what the other end decoded, the CRCs with it.
bool OpenPassRun::start(std::string_view text, std::uint32_t salt) {
  const auto* t = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::size_t len = text.size();
  if (len == 0 || len % 4 != 0) return false;
  const std::size_t groups = len / 4;
  blocks_ = (groups - 1) / 8;
  const std::size_t tailAt = blocks_ * kBlock;

  // The groups after the last whole block, the padded one last.
  tailLen_ = 0;
  for (std::size_t q = blocks_ * 8; q + 1 < groups; ++q, tailLen_ += 3) {
    const std::uint32_t v = decodeGroup(t + 4 * q);
    if (v & kNotBase64) return false;
    std::memcpy(tailCipher_ + tailLen_, &v, 3);
  }
  const int last = decodeLast(t + len - 4, tailCipher_ + tailLen_);
  if (last < 0) return false;
  tailLen_ += static_cast<std::size_t>(last);
  n_ = tailAt + tailLen_;

  front_ = Keystream::start(salt);
  Keystream tailKeys = front_;
  tailKeys.skip(tailAt);
  // The back's blocks start one block before the tail.
  back_ = tailKeys;
  back_.back24();
  for (std::size_t k = 0; k < tailLen_; ++k) tailPlain_[k] = static_cast<std::uint8_t>(tailCipher_[k] ^ tailKeys.next1());
  plainReg_ = ~0u;
  cipherReg_ = ~0u;
  f_ = codec::kFnvOffset;
  b_ = codec::kFnvPrime;
  for (std::size_t k = tailLen_; k > 0; --k) b_ = codec::fnvMix(b_ ^ tailPlain_[k - 1]);
  fronts_ = (blocks_ + 1) / 2;
  k_ = 0;
  second_ = false;
  return true;
}

OpenPassRun::Step OpenPassRun::step(std::string_view text, std::vector<std::uint8_t>& plain, std::size_t budget) {
  const auto* t = reinterpret_cast<const std::uint8_t*>(text.data());
  std::uint8_t* p = plain.data();
  const std::size_t blocks = blocks_, fronts = fronts_;
  std::size_t k = k_;
  if (k == 0 && !second_) std::memcpy(p + blocks * kBlock, tailPlain_, tailLen_);
  // A front step does two blocks, a back step at about half the cost.
  std::size_t todo = std::max<std::size_t>(2, budget / kBlock);
  std::uint32_t plainReg = plainReg_, cipherReg = cipherReg_, f = f_, b = b_;
  Keystream front = front_, back = back_;
  Step answer = Step::kOn;
  if (!second_) {
    for (; k < fronts && todo >= 2; ++k, todo -= 2) {
      std::uint64_t x[3];
      if (!decodeBlock(t + kBlockChars * k, x)) return Step::kRefused;
      for (std::size_t w = 0; w < 3; ++w) {
        cipherReg = codec::crc32Fold8(cipherReg, x[w]);
        const std::uint64_t y = x[w] ^ front.next8();
        plainReg = codec::crc32Fold8(plainReg, y);
        f = fnvOn(f, y);
        store64(p + kBlock * k + 8 * w, y);
      }
      const std::size_t z = blocks - 1 - k;
      if (z < fronts) continue;
      if (!decodeBlock(t + kBlockChars * z, x)) return Step::kRefused;
      Keystream at = back;
      for (std::size_t w = 0; w < 3; ++w) {
        x[w] ^= at.next8();
        store64(p + kBlock * z + 8 * w, x[w]);
      }
      b = fnvBack(fnvBack(fnvBack(b, x[2]), x[1]), x[0]);
      back.back24();
    }
    if (k == fronts) {
      second_ = true;
      k = 0;
    }
  }
  if (second_) {
    // `front` now stands where the back's blocks begin.
    for (; k < fronts && todo > 0; ++k, --todo) {
      const std::uint8_t* a = p + kBlock * (fronts - 1 - k);
      b = fnvBack(fnvBack(fnvBack(b, load64(a + 16)), load64(a + 8)), load64(a));
      const std::size_t z = fronts + k;
      if (z >= blocks) continue;
      for (std::size_t w = 0; w < 3; ++w) {
        const std::uint64_t y = load64(p + kBlock * z + 8 * w);
        f = fnvOn(f, y);
        plainReg = codec::crc32Fold8(plainReg, y);
        cipherReg = codec::crc32Fold8(cipherReg, y ^ front.next8());
      }
    }
    if (k == fronts) {
      for (std::size_t q = 0; q < tailLen_; ++q) {
        f = codec::fnvMix(f ^ tailPlain_[q]);
        plainReg = codec::crc32Fold1(plainReg, tailPlain_[q]);
        cipherReg = codec::crc32Fold1(cipherReg, tailCipher_[q]);
      }
      answer = Step::kDone;
    }
  }
  k_ = k;
  plainReg_ = plainReg;
  cipherReg_ = cipherReg;
  f_ = f;
  b_ = b;
  front_ = front;
  back_ = back;
  return answer;
}

double OpenPassRun::progress() const {
  if (fronts_ == 0) return 1;
  return (static_cast<double>(k_) + (second_ ? static_cast<double>(fronts_) : 0.0)) / (2.0 * static_cast<double>(fronts_));
}

PassResult OpenPassRun::result() const {
  return {{static_cast<std::uint32_t>(n_), ~plainReg_, f_, b_}, ~cipherReg_};
}

bool openPass(std::string_view text, std::uint32_t salt, std::vector<std::uint8_t>& plain, PassResult& out) {
  OpenPassRun run;
  if (!run.start(text, salt)) return false;
  plain.resize(run.size());
  if (run.step(text, plain, SIZE_MAX) != OpenPassRun::Step::kDone) return false;
  out = run.result();
  return true;
}

}  // namespace bv::seal
