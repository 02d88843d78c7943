/*
 * Converts between bytes and base64url by shifting bits through an accumulator, eight in and six
 * out or the reverse. kTable is derived from kAlphabet at compile time, so encoder and decoder
 * cannot disagree.
 */
#include "crypto/base64url.h"

#include <array>

#include "base/error.h"

namespace bv::crypto {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr int kBad = -1;

constexpr std::array<int, 256> makeTable() {
  std::array<int, 256> t{};
  // Every other character stays kBad, including =, so padding inside the text is refused.
  for (auto& v : t) v = kBad;
  for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = i;
  return t;
}
constexpr std::array<int, 256> kTable = makeTable();

}  // namespace

std::string base64urlEncode(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve((bytes.size() * 4 + 2) / 3);
  std::uint32_t acc = 0;
  int bits = 0;
  for (const std::uint8_t b : bytes) {
    acc = (acc << 8) | b;
    bits += 8;
    while (bits >= 6) {
      bits -= 6;
      out += kAlphabet[(acc >> bits) & 63];
    }
  }
  // Zero bits fill the last character: the byte 0x66 gives 25 (Z), then its leftover bits 10
  // become 100000, which is 32 (g).
  if (bits > 0) out += kAlphabet[(acc << (6 - bits)) & 63];
  return out;
}

std::vector<std::uint8_t> base64urlDecode(std::string_view text) {
  std::size_t end = text.size();
  for (int pad = 0; pad < 2 && end > 0 && text[end - 1] == '='; ++pad) --end;
  // One leftover character carries six bits, too few for a byte; two give one byte and three give
  // two.
  if (end % 4 == 1) throw Error("E_BASE64URL", "length leaves one character over");
  std::vector<std::uint8_t> out;
  out.reserve(end * 3 / 4);
  std::uint32_t acc = 0;
  int bits = 0;
  for (std::size_t i = 0; i < end; ++i) {
    const int v = kTable[static_cast<unsigned char>(text[i])];
    if (v == kBad) throw Error("E_BASE64URL", "character outside the alphabet at " + std::to_string(i));
    acc = ((acc << 6) | static_cast<std::uint32_t>(v)) & 0xFFFFFF;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>(acc >> bits));
    }
  }
  return out;
}

}  // namespace bv::crypto
