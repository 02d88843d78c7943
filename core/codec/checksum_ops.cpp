// Seam operation of the program's two checksums, so page code hashes with the
// same FNV-1a and CRC-32 as the core's byte formats.
#include "codec/crc32.h"
#include "codec/fnv1a.h"
#include "seam/seam.h"

namespace bv::seam {
namespace {

// {lengths: [n0, n1, …]} with the pieces' bytes laid end to end -> for each
// piece 8 bytes: its FNV-1a 32 then its CRC-32, each unsigned little-endian.
// One call serves a whole ledger check.
Reply opChecksums(const Json& args, std::span<const std::uint8_t> bytes) {
  const Json& lengths = arg(args, "lengths");
  if (!lengths.is_array()) throw Error("E_ARGS", "lengths must be a list");
  Bytes out;
  out.reserve(lengths.size() * 8);
  std::size_t at = 0;
  for (const Json& l : lengths) {
    if (!l.is_number_unsigned() || l.get<std::uint64_t>() > bytes.size() - at)
      throw Error("E_ARGS", "lengths must be whole numbers that add up to the byte count");
    const std::size_t n = l.get<std::size_t>();
    const auto piece = bytes.subspan(at, n);
    at += n;
    for (const std::uint32_t v : {codec::fnv1aBytes(piece), codec::crc32(piece)})
      for (int k = 0; k < 4; ++k) out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
  }
  if (at != bytes.size()) throw Error("E_ARGS", "lengths must add up to the byte count");
  return {Json(lengths.size()), std::move(out)};
}

BV_SEAM_OP("checksums", opChecksums);

}  // namespace
}  // namespace bv::seam
