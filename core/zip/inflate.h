#pragma once
// DEFLATE decoder (RFC 1951): stored, fixed-code and dynamic-code blocks of a
// raw stream, as ZIP method 8 holds them. Workbooks come from outside, so the
// output has a hard cap and every way a stream can be wrong is refused with
// E_INFLATE and one of these details:
//   "inflate: too big"      the output would grow past the cap
//   "inflate: eof"          the compressed data ends early
//   "inflate: bad code"     a Huffman code not in its table, or a table that
//                           cannot be a prefix code
//   "inflate: bad block"    block type 3
//   "inflate: bad distance" a back-reference before the start of the output
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace bv::zip {

// The bytes of the stream, at most `cap` of them; nothing past the final
// block is read. A stored block starts at the next byte boundary and its
// length is taken without comparing it with the stored complement.
std::vector<std::uint8_t> inflate(std::span<const std::uint8_t> in, std::size_t cap);

}  // namespace bv::zip
