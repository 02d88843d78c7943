#include "seal/seal_pass.h"

#include <array>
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

PassResult sealPass(std::span<const std::uint8_t> plain, std::uint32_t salt, std::uint8_t* out) {
  const std::uint8_t* p = plain.data();
  const std::size_t n = plain.size();
  Keystream keys = Keystream::start(salt);
  std::uint32_t plainReg = ~0u, cipherReg = ~0u;
  std::uint32_t f = codec::kFnvOffset, b = codec::kFnvPrime;
  std::uint8_t c[kBlock];
  std::size_t i = 0;
  for (; i + kBlock <= n; i += kBlock, out += kBlockChars) {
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
  const std::size_t rest = n - i;
  for (std::size_t k = 0; k < rest; ++k, ++i) {
    plainReg = codec::crc32Fold1(plainReg, p[i]);
    f = codec::fnvMix(f ^ p[i]);
    b = codec::fnvMix(b ^ p[n - 1 - i]);
    c[k] = static_cast<std::uint8_t>(p[i] ^ keys.next1());
    cipherReg = codec::crc32Fold1(cipherReg, c[k]);
  }
  codec::base64EncodeAt(out, {c, rest});
  return {{static_cast<std::uint32_t>(n), ~plainReg, f, b}, ~cipherReg};
}

// The bytes are decoded from both ends at once: blocks from the front feed
// the forward FNV run and the CRCs, blocks from the back the backward run;
// then each run goes on over what the other end decoded, the CRCs with it.
bool openPass(std::string_view text, std::uint32_t salt, std::vector<std::uint8_t>& plain, PassResult& out) {
  const auto* t = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::size_t len = text.size();
  if (len == 0 || len % 4 != 0) return false;
  const std::size_t groups = len / 4;
  const std::size_t blocks = (groups - 1) / 8;
  const std::size_t tailAt = blocks * kBlock;

  // The groups after the last whole block, the padded one last.
  std::uint8_t tailCipher[kBlock], tailPlain[kBlock];
  std::size_t tailLen = 0;
  for (std::size_t q = blocks * 8; q + 1 < groups; ++q, tailLen += 3) {
    const std::uint32_t v = decodeGroup(t + 4 * q);
    if (v & kNotBase64) return false;
    std::memcpy(tailCipher + tailLen, &v, 3);
  }
  const int last = decodeLast(t + len - 4, tailCipher + tailLen);
  if (last < 0) return false;
  tailLen += static_cast<std::size_t>(last);
  const std::size_t n = tailAt + tailLen;
  plain.resize(n);
  std::uint8_t* p = plain.data();

  Keystream front = Keystream::start(salt);
  Keystream tailKeys = front;
  tailKeys.skip(tailAt);
  // The back's blocks start one block before the tail.
  Keystream back = tailKeys;
  back.back24();
  for (std::size_t k = 0; k < tailLen; ++k)
    p[tailAt + k] = tailPlain[k] = static_cast<std::uint8_t>(tailCipher[k] ^ tailKeys.next1());
  std::uint32_t plainReg = ~0u, cipherReg = ~0u;
  std::uint32_t f = codec::kFnvOffset, b = codec::kFnvPrime;
  for (std::size_t k = tailLen; k > 0; --k) b = codec::fnvMix(b ^ tailPlain[k - 1]);

  const std::size_t fronts = (blocks + 1) / 2;
  for (std::size_t k = 0; k < fronts; ++k) {
    std::uint64_t x[3];
    if (!decodeBlock(t + kBlockChars * k, x)) return false;
    for (std::size_t w = 0; w < 3; ++w) {
      cipherReg = codec::crc32Fold8(cipherReg, x[w]);
      const std::uint64_t y = x[w] ^ front.next8();
      plainReg = codec::crc32Fold8(plainReg, y);
      f = fnvOn(f, y);
      store64(p + kBlock * k + 8 * w, y);
    }
    const std::size_t z = blocks - 1 - k;
    if (z < fronts) continue;
    if (!decodeBlock(t + kBlockChars * z, x)) return false;
    Keystream at = back;
    for (std::size_t w = 0; w < 3; ++w) {
      x[w] ^= at.next8();
      store64(p + kBlock * z + 8 * w, x[w]);
    }
    b = fnvBack(fnvBack(fnvBack(b, x[2]), x[1]), x[0]);
    back.back24();
  }
  // `front` now stands where the back's blocks begin.
  for (std::size_t k = 0; k < fronts; ++k) {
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
  for (std::size_t k = 0; k < tailLen; ++k) {
    f = codec::fnvMix(f ^ tailPlain[k]);
    plainReg = codec::crc32Fold1(plainReg, tailPlain[k]);
    cipherReg = codec::crc32Fold1(cipherReg, tailCipher[k]);
  }
  out = {{static_cast<std::uint32_t>(n), ~plainReg, f, b}, ~cipherReg};
  return true;
}

}  // namespace bv::seal
