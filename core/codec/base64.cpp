#include "codec/base64.h"

#include <array>

#include "base/error.h"

namespace bv::codec {
namespace {

constexpr int kPad = -2;
constexpr int kBad = -1;

constexpr std::array<int, 256> makeTable() {
  std::array<int, 256> t{};
  for (auto& v : t) v = kBad;
  for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kBase64Alphabet[i])] = i;
  t['='] = kPad;
  return t;
}
constexpr std::array<int, 256> kTable = makeTable();

}  // namespace

std::string base64Encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  base64EncodeTo(out, bytes);
  return out;
}

void base64EncodeAt(std::uint8_t* o, std::span<const std::uint8_t> bytes) {
  const std::uint8_t* p = bytes.data();
  const std::size_t whole = bytes.size() / 3 * 3;
  for (std::size_t i = 0; i < whole; i += 3, o += 4) {
    const std::uint32_t v = (std::uint32_t{p[i]} << 16) | (std::uint32_t{p[i + 1]} << 8) | p[i + 2];
    o[0] = kBase64Alphabet[v >> 18];
    o[1] = kBase64Alphabet[(v >> 12) & 63];
    o[2] = kBase64Alphabet[(v >> 6) & 63];
    o[3] = kBase64Alphabet[v & 63];
  }
  const std::size_t rest = bytes.size() - whole;
  if (rest == 0) return;
  const std::uint32_t v = (std::uint32_t{p[whole]} << 16) | (rest == 2 ? std::uint32_t{p[whole + 1]} << 8 : 0u);
  o[0] = kBase64Alphabet[v >> 18];
  o[1] = kBase64Alphabet[(v >> 12) & 63];
  o[2] = rest == 2 ? kBase64Alphabet[(v >> 6) & 63] : '=';
  o[3] = '=';
}

namespace {

// Written through a pointer into space sized once: files of megabytes are
// encoded here, and growing the text byte by byte costs more than the coding.
template <class Out>
void encodeTo(Out& out, std::span<const std::uint8_t> bytes) {
  const std::size_t at = out.size();
  out.resize(at + (bytes.size() + 2) / 3 * 4);
  base64EncodeAt(reinterpret_cast<std::uint8_t*>(out.data()) + at, bytes);
}

}  // namespace

void base64EncodeTo(std::string& out, std::span<const std::uint8_t> bytes) { encodeTo(out, bytes); }

void base64EncodeTo(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes) { encodeTo(out, bytes); }

std::vector<std::uint8_t> base64Decode(std::string_view text) {
  if (text.size() % 4 != 0) throw Error("E_BASE64", "length is not a multiple of 4");
  std::vector<std::uint8_t> out(text.size() / 4 * 3);
  const auto* t = reinterpret_cast<const unsigned char*>(text.data());
  std::uint8_t* o = out.data();
  // Every group but the last holds four alphabet characters: a bad one shows
  // as a negative value in the OR of the four, and is then looked for.
  const std::size_t body = text.empty() ? 0 : text.size() - 4;
  for (std::size_t q = 0; q < body; q += 4, o += 3) {
    const int a = kTable[t[q]], b = kTable[t[q + 1]], c = kTable[t[q + 2]], d = kTable[t[q + 3]];
    if ((a | b | c | d) < 0) {
      for (std::size_t k = 0; k < 4; ++k) {
        const int v = kTable[t[q + k]];
        if (v == kBad) throw Error("E_BASE64", "character outside the alphabet at " + std::to_string(q + k));
        if (v == kPad) throw Error("E_BASE64", "misplaced padding at " + std::to_string(q + k));
      }
    }
    const std::uint32_t n = (std::uint32_t(a) << 18) | (std::uint32_t(b) << 12) | (std::uint32_t(c) << 6) | std::uint32_t(d);
    o[0] = static_cast<std::uint8_t>(n >> 16);
    o[1] = static_cast<std::uint8_t>((n >> 8) & 0xFF);
    o[2] = static_cast<std::uint8_t>(n & 0xFF);
  }
  if (text.empty()) return out;

  const std::size_t q = body;
  int v[4];
  int pads = 0;
  for (int k = 0; k < 4; ++k) {
    v[k] = kTable[t[q + k]];
    if (v[k] == kBad) throw Error("E_BASE64", "character outside the alphabet at " + std::to_string(q + k));
    if (v[k] == kPad) {
      // Padding only closes the last group, and only its last one or two places.
      if (k < 2) throw Error("E_BASE64", "misplaced padding at " + std::to_string(q + k));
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
  o[0] = static_cast<std::uint8_t>(n >> 16);
  o[1] = static_cast<std::uint8_t>((n >> 8) & 0xFF);
  o[2] = static_cast<std::uint8_t>(n & 0xFF);
  out.resize(out.size() - static_cast<std::size_t>(pads));
  return out;
}

}  // namespace bv::codec
