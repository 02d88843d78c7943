// Seam operation of the ledger's chain: every row's chain hash in one call.
//
//   args   {seal: the ledger's first seal text, seed: the chain seed (0 to
//          65535), seals?: {"<row index>": seal text} for rows after a row
//          whose stored hash is no text}
//   bytes  the rows as UTF-8 JSON text, as JSON.stringify writes the list
//   reply  the number of rows; bytes: 16 hexadecimal digits per row
#include <string>

#include "base/js_read.h"
#include "ledger/chain.h"
#include "seam/seam.h"

namespace bv::ledger {
namespace {

SealOverrides sealsOf(const Json& v) {
  SealOverrides out;
  if (isUndefined(v) || v.is_null()) return out;
  if (!v.is_object()) throw Error("E_ARGS", "seals must be a record of row index to seal text");
  for (const auto& [key, text] : v.items()) {
    if (!text.is_string() || key.empty() || key.size() > 9 || key.find_first_not_of("0123456789") != std::string::npos)
      throw Error("E_ARGS", "seals must be a record of row index to seal text");
    out.emplace(std::stoul(key), text.get<std::string>());
  }
  return out;
}

seam::Reply opLedgerChain(const Json& args, std::span<const std::uint8_t> bytes) {
  const Json& seal = seam::arg(args, "seal");
  const Json& seed = seam::arg(args, "seed");
  if (!seal.is_string()) throw Error("E_ARGS", "seal must be a text");
  if (!seed.is_number_unsigned() || seed.get<std::uint64_t>() > 0xFFFF) throw Error("E_ARGS", "seed must be a whole number from 0 to 65535");
  const std::string hex = chainHashes(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                                      seal.get<std::string>(), static_cast<std::uint16_t>(seed.get<std::uint64_t>()),
                                      sealsOf(member(args, "seals")));
  return {Json(hex.size() / 16), seam::Bytes(hex.begin(), hex.end())};
}

BV_SEAM_OP("ledgerChain", opLedgerChain);

}  // namespace
}  // namespace bv::ledger
