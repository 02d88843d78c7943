#pragma once
// Windows code page 1256 (Arabic), for files whose format names a code page
// in place of UTF-8: a release 12 DXF. Bytes 0x00-0x7F are ASCII; every byte
// 0x80-0xFF is a character, after Microsoft's table as the WHATWG Encoding
// Standard gives it (index-windows-1256).
#include <cstdint>
#include <optional>

namespace bv::codec {

// The byte that stands for the character `cp` in code page 1256, or nothing
// when the page holds no such character.
std::optional<std::uint8_t> cp1256Byte(std::uint32_t cp);

}  // namespace bv::codec
