#include "codec/base64.h"

#include <array>

#include "base/error.h"

namespace bv::codec {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int kPad = -2;
constexpr int kBad = -1;

constexpr std::array<int, 256> makeTable() {
  std::array<int, 256> t{};
  for (auto& v : t) v = kBad;
  for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = i;
  t['='] = kPad;
  return t;
}
constexpr std::array<int, 256> kTable = makeTable();

}  // namespace

std::string base64Encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t v = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest == 1) {
    const std::uint32_t v = std::uint32_t{bytes[i]} << 16;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += "==";
  } else if (rest == 2) {
    const std::uint32_t v = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

std::vector<std::uint8_t> base64Decode(std::string_view text) {
  if (text.size() % 4 != 0) throw Error("E_BASE64", "length is not a multiple of 4");
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t q = 0; q < text.size(); q += 4) {
    const bool last = q + 4 == text.size();
    int v[4];
    int pads = 0;
    for (int k = 0; k < 4; ++k) {
      v[k] = kTable[static_cast<unsigned char>(text[q + k])];
      if (v[k] == kBad) throw Error("E_BASE64", "character outside the alphabet at " + std::to_string(q + k));
      if (v[k] == kPad) {
        // Padding only closes the last group, and only its last one or two places.
        if (!last || k < 2) throw Error("E_BASE64", "misplaced padding at " + std::to_string(q + k));
        ++pads;
        v[k] = 0;
      } else if (pads > 0) {
        throw Error("E_BASE64", "data after padding at " + std::to_string(q + k));
      }
    }
    const std::uint32_t n = (std::uint32_t(v[0]) << 18) | (std::uint32_t(v[1]) << 12) |
                            (std::uint32_t(v[2]) << 6) | std::uint32_t(v[3]);
    // Bits that no byte uses must be zero, or two texts would mean one file.
    if ((pads == 1 && (n & 0xFF) != 0) || (pads == 2 && (n & 0xFFFF) != 0))
      throw Error("E_BASE64", "unused bits set in the last group");
    out.push_back(static_cast<std::uint8_t>(n >> 16));
    if (pads < 2) out.push_back(static_cast<std::uint8_t>((n >> 8) & 0xFF));
    if (pads < 1) out.push_back(static_cast<std::uint8_t>(n & 0xFF));
  }
  return out;
}

}  // namespace bv::codec
