// Stored ZIP writing after the PKWARE APPNOTE; layouts as in zip_read.cpp.
// Every local header and central entry says version 20, flag 0x0800 (UTF-8
// names), method 0, time and date 0, no extra field and no comment.
#include "zip/zip_write.h"

#include <limits>

#include "base/error.h"
#include "codec/crc32.h"

namespace bv::zip {
namespace {

constexpr std::uint16_t kVersion = 20;
constexpr std::uint16_t kUtf8Names = 0x0800;

void put16(std::vector<std::uint8_t>& o, std::uint32_t v) {
  o.push_back(static_cast<std::uint8_t>(v));
  o.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(std::vector<std::uint8_t>& o, std::uint32_t v) {
  put16(o, v & 0xFFFF);
  put16(o, v >> 16);
}
void putText(std::vector<std::uint8_t>& o, const std::string& s) { o.insert(o.end(), s.begin(), s.end()); }

// Version needed, flag, method, time, date, CRC, both sizes, name length:
// the run that local headers and central entries share.
void putCommon(std::vector<std::uint8_t>& o, const FileIn& f, std::uint32_t crc) {
  put16(o, kVersion);
  put16(o, kUtf8Names);
  put16(o, 0);  // stored
  put16(o, 0);  // time
  put16(o, 0);  // date
  put32(o, crc);
  put32(o, static_cast<std::uint32_t>(f.data.size()));
  put32(o, static_cast<std::uint32_t>(f.data.size()));
  put16(o, static_cast<std::uint32_t>(f.name.size()));
  put16(o, 0);  // extra length
}

}  // namespace

std::vector<std::uint8_t> writeStored(std::span<const FileIn> files) {
  constexpr std::uint64_t kMax32 = std::numeric_limits<std::uint32_t>::max();
  std::uint64_t total = 0;
  for (const FileIn& f : files) total += 2 * (30 + 46 + 2 * f.name.size()) + f.data.size();
  if (files.size() > 0xFFFF || total + 22 > kMax32) throw Error("E_ZIP", "zip: too large");

  std::vector<std::uint8_t> out;
  out.reserve(static_cast<std::size_t>(total) + 22);
  std::vector<std::uint32_t> offsets, crcs;
  for (const FileIn& f : files) {
    offsets.push_back(static_cast<std::uint32_t>(out.size()));
    crcs.push_back(codec::crc32(f.data));
    put32(out, 0x04034b50);
    putCommon(out, f, crcs.back());
    putText(out, f.name);
    out.insert(out.end(), f.data.begin(), f.data.end());
  }
  const std::uint32_t cdStart = static_cast<std::uint32_t>(out.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    put32(out, 0x02014b50);
    put16(out, kVersion);  // made by
    putCommon(out, files[i], crcs[i]);
    put16(out, 0);  // comment length
    put16(out, 0);  // disk
    put16(out, 0);  // internal attributes
    put32(out, 0);  // external attributes
    put32(out, offsets[i]);
    putText(out, files[i].name);
  }
  const std::uint32_t cdSize = static_cast<std::uint32_t>(out.size()) - cdStart;
  put32(out, 0x06054b50);
  put16(out, 0);  // this disk
  put16(out, 0);  // directory's disk
  put16(out, static_cast<std::uint32_t>(files.size()));
  put16(out, static_cast<std::uint32_t>(files.size()));
  put32(out, cdSize);
  put32(out, cdStart);
  put16(out, 0);  // comment length
  return out;
}

}  // namespace bv::zip
