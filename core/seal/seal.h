#pragma once
// The sealed file: the stock file ("BVSTOCK1"), the orders file ("BVORDERS1"),
// their backups, year archives and account copies. Three lines of ASCII, each
// ended by a line feed:
//
//   line 1  the magic of the file kind
//   line 2  the header, compact JSON, members in this order:
//             magic, schema, salt,
//             plain  {len, crc, f, b}   fingerprint of the document bytes
//             cipher {len, crc}         byte count and CRC-32 of the scrambled bytes
//             written_at, app_version, counts
//   line 3  standard base64 (RFC 4648 section 4, "=" padding, no breaks) of the
//           scrambled bytes
//
// The document bytes are the UTF-8 of the document's compact JSON. The
// scrambler (`veil`) keeps a shop's prices and customers out of sight of a
// text editor; it obscures, it does not protect, since its constants ship in
// every copy of the program. The fingerprints are checked on the bytes before
// any text is decoded, so a damaged file is refused with the stage that found
// it and never opens as a different document. Line 2 stays readable so a
// damaged file can be diagnosed without unscrambling.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace bv::seal {

// The scrambler's 14-byte mask and the seed used for salt 0 (xorshift32 would
// stay at 0 forever). Both are fixed constants of the format, the same for
// every file of every kind: changing either makes every file written before
// unreadable.
inline constexpr std::array<std::uint8_t, 14> kVeilMask = {0x5A, 0xC3, 0x1E, 0x97, 0x64, 0xB8, 0x2D,
                                                           0xF1, 0x0B, 0x86, 0x7C, 0xE5, 0x39, 0xA2};
inline constexpr std::uint32_t kVeilFallbackSeed = 0x6C078965u;

// Nesting deeper than this in a header line is refused as a bad header; a
// real header nests two levels.
inline constexpr int kHeaderDepthLimit = 32;

// Four unsigned 32-bit values over a byte sequence.
struct Fingerprint {
  std::uint32_t len = 0;  // number of bytes
  std::uint32_t crc = 0;  // CRC-32 (IEEE 802.3, reflected 0xEDB88320)
  std::uint32_t f = 0;    // FNV-1a 32-bit, first byte to last
  std::uint32_t b = 0;    // FNV-1a steps from last byte to first, started at the FNV prime;
                          // catches two bytes that changed places, which CRC-32 can miss
  bool operator==(const Fingerprint&) const = default;
};

Fingerprint fingerprint(std::span<const std::uint8_t> bytes);

// The salted scrambler, its own inverse: per byte, xorshift32 (13, 17, 5)
// advances a state seeded with the salt (kVeilFallbackSeed for salt 0) and the
// byte is XORed with the state's low 8 bits and mask byte (index mod 14).
std::vector<std::uint8_t> veil(std::span<const std::uint8_t> bytes, std::uint32_t salt);

// The same, over the bytes where they lie.
void veilInPlace(std::span<std::uint8_t> bytes, std::uint32_t salt);

// What goes into a sealed file besides the document text.
struct SealInput {
  std::string magic;       // line 1 and the header's magic; printable ASCII
  std::string_view text;   // the document's compact JSON, valid UTF-8 (kept alive by the caller)
  std::uint32_t salt = 0;  // new for every file
  Json schema;             // the document's schema number
  std::string writtenAt;   // ISO UTC time of the encoding
  std::string appVersion;  // the program that wrote it, or "unknown"
  Json counts;             // the file kind's counts object, written as given
};

// The file text. Throws E_ARGS when the magic is empty or not printable ASCII.
std::string seal(const SealInput& in);

// The same file as bytes, for a caller that hands bytes on: a busy year's
// file is megabytes, and a copy from text to bytes would cost as much again.
std::vector<std::uint8_t> sealBytes(const SealInput& in);

// Outcome of opening a file: the document text, or the code and stage of the
// first check that failed. The header is set once line 2 was parsed.
struct Opened {
  std::string code;    // empty when the bytes passed every check
  std::string stage;   // read, magic, header, payload, cipher, bytes, utf8 or unknown
  std::string detail;  // for E_UNEXPECTED: what was wrong
  Json header;         // null until line 2 parsed
  std::string text;    // the document JSON text when ok (unseal)
  std::vector<std::uint8_t> bytes;  // the same as bytes instead (unsealBytes)
  bool ok() const { return code.empty(); }
};

// Checks a file text stage by stage (never throws a coded error):
//   read     at least one character                      E_EMPTY
//   magic    the first line equals `magic` exactly       E_MAGIC
//   header   line 2 parses as JSON                       E_HEADER
//   payload  lines 3 on, joined and without space, tab,
//            CR and LF, are canonical base64             E_B64
//   cipher   when the header has one: count and CRC-32   E_CIPHER_CORRUPT
//   bytes    unscrambled with the header's salt (0 when
//            absent), the fingerprint equals `plain`     E_BYTE_CORRUPT
//   utf8     the bytes are strict UTF-8                  E_UTF8
// A header that is not a JSON object is E_UNEXPECTED at stage "unknown".
Opened unseal(std::string_view fileText, std::string_view magic);

// The same checks, with the document left in `bytes` where the checks made
// it, never copied into `text`.
Opened unsealBytes(std::string_view fileText, std::string_view magic);

// Where the document text of an opened file may be cut, so the page can
// parse a file of megabytes in pieces instead of as one text. For each member
// of the top-level object whose value is a list with at least `piece` bytes
// between its brackets, in the order of the text:
//   key start, key end        the key with its quotes
//   inside start, inside end  between the brackets
//   cut count, cuts           commas between items, each at least `piece`
//                             bytes after the start or the previous cut
// All are byte offsets into the text. The scan finds places only and checks
// nothing else: the page parses the text around the lists and every piece,
// and the whole text when any piece fails. Empty when the text is no object,
// a top-level key holds an escape or a cut list's key occurs twice, or the
// scan runs off the end.
std::vector<std::uint32_t> outline(std::string_view text, std::size_t piece);

}  // namespace bv::seal
