#pragma once
// The chain hash of every row of a stock ledger, worked out from the ledger
// as the page's JSON writer (JSON.stringify) writes it, in one pass.
//
// The hashed text of row i is  seal(i) "|" canonical(seed(i))  as UTF-8:
//   seal(0)     the ledger's first seal text;
//   seal(i)     the text of row i-1's stored `hash` (a row whose hash is no
//               text gets its seal from the caller, as JS String() gives it);
//   seed(i)     the row's fifteen hashed members present, `hash` and every
//               other member left out;
//   canonical   members sorted by name in UTF-16 code-unit order, no white
//               space, every value written as JSON.stringify writes it (so
//               the JSON text's own value text is used as it stands; only
//               records nested in a value are sorted again).
// A row that is no record hashes "{}". The two sums are FNV-1a 32 and CRC-32
// over those bytes, mixed with the chain seed: fnv ^ seed, crc ^ (seed << 13),
// each written as 8 lower-case hexadecimal digits.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace bv::ledger {

// Seal texts given by the caller: row index -> the seal its hashed text starts with.
using SealOverrides = std::map<std::size_t, std::string>;

// Calls `text` with the hashed bytes of each row in order; the number of
// rows. E_LEDGER_INPUT when `rowsJson` is not a JSON list, or a row after one
// whose hash is no text has no seal given.
std::size_t chainTexts(std::string_view rowsJson, std::string_view firstSeal, const SealOverrides& seals,
                       const std::function<void(std::string_view)>& text);

// The 16 hexadecimal digits of every row's chain hash, end to end.
std::string chainHashes(std::string_view rowsJson, std::string_view firstSeal, std::uint16_t seed,
                        const SealOverrides& seals);

}  // namespace bv::ledger
