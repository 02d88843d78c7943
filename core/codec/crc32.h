#pragma once
// CRC-32 as IEEE 802.3 and ZIP use it: reflected polynomial 0xEDB88320,
// initial value 0xFFFFFFFF, final exclusive or 0xFFFFFFFF.
#include <cstdint>
#include <span>

namespace bv {

std::uint32_t crc32(std::span<const std::uint8_t> bytes);

}  // namespace bv
