#include "codec/project_seal.h"

#include "base/error.h"
#include "base/js_read.h"
#include "codec/base64.h"
#include "codec/fnv1a.h"
#include "codec/utf8.h"

namespace bv::codec {
namespace {

// The seed text of the key stream: 29 characters, the same in every copy of
// the program. Changing it makes every saved project unreadable.
constexpr std::string_view kSeed = "Brelvano/workshop-seal#2024.k";
static_assert(kSeed.size() == 29);

// Stand-ins for a state that hashes to 0 (xorshift would stay at 0 forever).
constexpr std::uint32_t kFallbackA = 0x9E3779B9u;
constexpr std::uint32_t kFallbackB = 0x85EBCA6Bu;

// FNV-1a of an ASCII text fed as UTF-16 code units (two bytes, low first).
std::uint32_t sumOfAscii(std::string_view text) {
  std::u16string units(text.begin(), text.end());
  return fnv1aUtf16(units);
}

void putLe32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
}

std::uint32_t getLe32(const std::vector<std::uint8_t>& in, std::size_t at) {
  std::uint32_t v = 0;
  for (int k = 3; k >= 0; --k) v = (v << 8) | in[at + static_cast<std::size_t>(k)];
  return v;
}

}  // namespace

std::vector<std::uint8_t> brelStream(std::uint32_t salt, std::size_t n) {
  const std::string saltText = std::to_string(salt);
  std::uint32_t a = sumOfAscii(std::string(kSeed) + ":" + saltText);
  std::uint32_t b = sumOfAscii(saltText + "#" + std::string(kSeed));
  if (a == 0) a = kFallbackA;
  if (b == 0) b = kFallbackB;
  std::vector<std::uint8_t> out(n);
  for (std::size_t i = 0; i < n; ++i) {
    a ^= a << 13;
    a ^= a >> 17;
    a ^= a << 5;
    b += 0x6D2B79F5u;
    std::uint32_t t = a ^ b;
    t = (t ^ (t >> 15)) * (t | 1u);
    out[i] = static_cast<std::uint8_t>((t ^ (t >> 8) ^ (t >> 16)) & 0xFFu);
  }
  return out;
}

std::string projectPack(std::string_view plain, std::uint32_t salt) {
  if (salt >= kBrelSaltLimit) throw Error("E_BREL_SALT", "salt must be below 4294967295");
  const auto* p = reinterpret_cast<const std::uint8_t*>(plain.data());
  const std::span<const std::uint8_t> bytes(p, plain.size());
  std::vector<std::uint8_t> payload;
  payload.reserve(kBrelHeaderSize + bytes.size());
  putLe32(payload, salt);
  putLe32(payload, fnv1aBytes(bytes));
  const std::vector<std::uint8_t> key = brelStream(salt, bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) payload.push_back(bytes[i] ^ key[i]);
  return std::string(kBrelMagic) + "\n" + base64Encode(payload);
}

std::string projectUnpack(std::string_view fileText) {
  const std::string_view text = trimJs(fileText);
  if (text.substr(0, kBrelMagic.size()) != kBrelMagic) throw Error("E_BREL_NOT", "not a project file");
  const std::size_t lf = text.find('\n');
  // Without a line feed the whole text is the payload (and so never decodes
  // to a valid file).
  const std::string_view line = lf == std::string_view::npos ? text : text.substr(lf + 1);
  std::vector<std::uint8_t> payload;
  try {
    payload = base64Decode(withoutJsSpace(line));
  } catch (const Error&) {
    throw Error("E_BREL_CORRUPT", "base64");
  }
  if (payload.size() <= kBrelHeaderSize) throw Error("E_BREL_CORRUPT", "short");
  const std::uint32_t salt = getLe32(payload, 0);
  const std::uint32_t sum = getLe32(payload, 4);
  const std::vector<std::uint8_t> key = brelStream(salt, payload.size() - kBrelHeaderSize);
  std::vector<std::uint8_t> plain(payload.size() - kBrelHeaderSize);
  for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = payload[kBrelHeaderSize + i] ^ key[i];
  std::string decoded = utf8Lossy(plain);
  if (fnv1aBytes(plain) != sum && fnv1aUtf16(utf16Units(decoded)) != sum)
    throw Error("E_BREL_CORRUPT", "checksum");
  return decoded;
}

}  // namespace bv::codec
