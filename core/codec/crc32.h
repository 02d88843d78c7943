#pragma once
// CRC-32 as ZIP, PNG and gzip use it (ISO 3309 / ITU-T V.42): reflected
// polynomial 0xEDB88320, initial value 0xFFFFFFFF, final XOR 0xFFFFFFFF.
#include <cstdint>
#include <span>

namespace bv {

// The checksum of the bytes, each byte once; 0 for no bytes.
std::uint32_t crc32(std::span<const std::uint8_t> bytes);

}  // namespace bv
