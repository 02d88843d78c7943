#pragma once
// CRC-32 as used by IEEE 802.3, ZIP and PNG: reflected polynomial 0xEDB88320,
// initial value 0xFFFFFFFF, final exclusive or 0xFFFFFFFF (the "CRC-32" of
// the Williams/Rocksoft catalogue, check value 0xCBF43926 for "123456789").
#include <cstdint>
#include <span>

namespace bv::codec {

inline constexpr std::uint32_t kCrc32Poly = 0xEDB88320u;

// Over bytes, in one piece.
std::uint32_t crc32(std::span<const std::uint8_t> bytes);

// Continues a CRC over the next bytes of a longer run: start from 0 (the CRC
// of nothing) and feed each piece with the value of the pieces before it.
std::uint32_t crc32Update(std::uint32_t crc, std::span<const std::uint8_t> bytes);

}  // namespace bv::codec
