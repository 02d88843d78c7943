// Seam operation of the program's two checksums, so page code hashes with the
// same FNV-1a and CRC-32 as the core's byte formats.
//
//   bytes  offset     size  field
//          0          4·n   byte count of each piece, unsigned 32-bit little-endian
//          4·n        …     the pieces, end to end
//
// One call serves a whole ledger check: the piece lengths travel as bytes,
// not as a JSON list, because a year's ledger has tens of thousands of rows.
#include <string>

#include "codec/crc32.h"
#include "codec/fnv1a.h"
#include "seam/seam.h"

namespace bv::seam {
namespace {

std::uint32_t readU32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// {count: n} with the layout above -> for each piece 8 bytes: its FNV-1a 32,
// then its CRC-32, each unsigned little-endian.
Reply opChecksums(const Json& args, std::span<const std::uint8_t> bytes) {
  const Json& count = arg(args, "count");
  if (!count.is_number_unsigned() || count.get<std::uint64_t>() > bytes.size() / 4)
    throw Error("E_ARGS", "count must be a whole number of pieces whose lengths the bytes hold");
  const std::size_t n = count.get<std::size_t>();
  std::size_t at = 4 * n;
  Bytes out;
  out.reserve(8 * n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t len = readU32(bytes.data() + 4 * i);
    if (len > bytes.size() - at) throw Error("E_ARGS", "piece " + std::to_string(i) + " runs past the bytes");
    const auto piece = bytes.subspan(at, len);
    at += len;
    for (const std::uint32_t v : {codec::fnv1aBytes(piece), codec::crc32(piece)})
      for (int k = 0; k < 4; ++k) out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
  }
  if (at != bytes.size()) throw Error("E_ARGS", "the pieces must fill the bytes");
  return {Json(n), std::move(out)};
}

BV_SEAM_OP("checksums", opChecksums);

}  // namespace
}  // namespace bv::seam
