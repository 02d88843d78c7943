#pragma once
// FNV-1a, 32 bits, as published by Fowler, Noll and Vo: offset basis
// 0x811C9DC5, each byte XORed in and the state multiplied by the FNV prime
// 16777619 modulo 2^32.
#include <cstdint>
#include <span>
#include <string_view>

namespace bv::codec {

inline constexpr std::uint32_t kFnvOffset = 0x811C9DC5u;
inline constexpr std::uint32_t kFnvPrime = 16777619u;

// One multiplication step by the FNV prime, modulo 2^32.
constexpr std::uint32_t fnvMix(std::uint32_t h) { return h * kFnvPrime; }

// Over bytes, each byte once.
std::uint32_t fnv1aBytes(std::span<const std::uint8_t> bytes);

// Over a text as UTF-16 code units, each unit fed as two bytes: first its
// low byte, then its high byte (the form older project files used).
std::uint32_t fnv1aUtf16(std::u16string_view units);

}  // namespace bv::codec
