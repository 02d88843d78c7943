// ZIP reading after the PKWARE APPNOTE. Only what a workbook needs: one disk,
// no encryption, stored and deflate entries. Little-endian throughout.
//
//   end of central directory (22 bytes + comment), searched from the end:
//     0 sig 0x06054b50 | 4 disk | 6 cd disk | 8 entries here | 10 entries
//     12 cd size | 16 cd offset | 20 comment length
//   central entry (46 bytes + name + extra + comment):
//     0 sig 0x02014b50 | 10 method | 16 crc | 20 packed | 24 size
//     28 name len | 30 extra len | 32 comment len | 42 local offset | 46 name
//   local header (30 bytes + name + extra), then the data:
//     0 sig 0x04034b50 | 26 name len | 28 extra len
#include "zip/zip_read.h"

#include <algorithm>
#include <cstdint>

#include "base/error.h"
#include "codec/crc32.h"

namespace bv::zip {
namespace {

constexpr std::uint32_t kEndSig = 0x06054b50;
constexpr std::uint32_t kCentralSig = 0x02014b50;
constexpr std::uint32_t kLocalSig = 0x04034b50;
constexpr std::uint32_t kZip64LocatorSig = 0x07064b50;  // 20 bytes, right before the end record
constexpr std::size_t kEndBytes = 22;
constexpr std::size_t kCentralBytes = 46;
constexpr std::size_t kLocalBytes = 30;

[[noreturn]] void fail(const std::string& what) { throw Error("E_ZIP", what); }

std::uint32_t u16(std::span<const std::uint8_t> b, std::size_t at) { return b[at] | (b[at + 1] << 8); }
std::uint32_t u32(std::span<const std::uint8_t> b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// Offset of the end record: the last signature from 22 bytes before the end.
std::size_t findEnd(std::span<const std::uint8_t> f) {
  if (f.size() < kEndBytes) fail("zip: no central directory");
  for (std::size_t at = f.size() - kEndBytes + 1; at-- > 0;)
    if (u32(f, at) == kEndSig) return at;
  fail("zip: no central directory");
}

}  // namespace

Archive::Archive(std::span<const std::uint8_t> file) : file_(file) {
  const std::size_t end = findEnd(file);
  const std::size_t count = u16(file, end + 10);
  // A count, size or offset too large for the end record is in the zip64
  // record its locator points at: a form this reader does not take.
  const bool full = count == 0xFFFF || u32(file, end + 12) == 0xFFFFFFFFu || u32(file, end + 16) == 0xFFFFFFFFu;
  if (full && end >= 20 && u32(file, end - 20) == kZip64LocatorSig) fail("zip: zip64 not supported");
  if (count > kMaxEntries) fail("zip: too many entries");
  std::size_t at = u32(file, end + 16);
  std::uint64_t declared = 0;
  entries_.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    if (at > file.size() || file.size() - at < kCentralBytes || u32(file, at) != kCentralSig)
      fail("zip: bad central entry");
    const std::size_t nameLen = u16(file, at + 28);
    const std::size_t tail = nameLen + u16(file, at + 30) + u16(file, at + 32);
    if (nameLen > kMaxNameBytes) fail("zip: name too long");
    if (file.size() - at - kCentralBytes < tail) fail("zip: bad central entry");
    Entry e;
    e.method = static_cast<std::uint16_t>(u16(file, at + 10));
    e.crc = u32(file, at + 16);
    e.packedSize = u32(file, at + 20);
    e.size = u32(file, at + 24);
    e.localOffset = u32(file, at + 42);
    e.name.assign(reinterpret_cast<const char*>(file.data() + at + kCentralBytes), nameLen);
    declared += e.size;
    entries_.push_back(std::move(e));
    at += kCentralBytes + tail;
  }
  // Declared sizes are checked in all before anything is inflated.
  if (declared > kMaxTotal) throw Error("E_INFLATE", "inflate: too big");
}

const Entry* Archive::find(std::string_view name) const {
  const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.name == name; });
  return it == entries_.end() ? nullptr : &*it;
}

std::vector<std::uint8_t> Archive::extract(const Entry& e) {
  Extraction x = begin(e);
  while (!x.step(SIZE_MAX)) {
  }
  return x.take();
}

std::span<const std::uint8_t> Archive::extract(const Entry& e, std::vector<std::uint8_t>& keep) {
  Extraction x = begin(e);
  while (!x.step(SIZE_MAX)) {
  }
  return x.take(keep);
}

Archive::Extraction Archive::begin(const Entry& e) {
  const std::span<const std::uint8_t> f = file_;
  const std::uint64_t at = e.localOffset;
  if (at > f.size() || f.size() - at < kLocalBytes || u32(f, at) != kLocalSig) fail("zip: bad local entry");
  const std::uint64_t start = at + kLocalBytes + u16(f, at + 26) + u16(f, at + 28);
  if (start > f.size() || f.size() - start < e.packedSize) fail("zip: bad local entry");
  const auto data = f.subspan(start, e.packedSize);
  if (e.method == kStored) {
    if (data.size() > budget_) throw Error("E_INFLATE", "inflate: too big");
  } else if (e.method != kDeflate) {
    fail("zip: method " + std::to_string(e.method));
  }
  // Declared sizes cannot be trusted: the entry's own cap, and what is left
  // of the archive's.
  const std::size_t own = e.size >= 1 && e.size <= kMaxTotal ? e.size : kMaxTotal;
  return Extraction(*this, e, data, std::min(own, budget_));
}

Archive::Extraction::Extraction(Archive& a, const Entry& e, std::span<const std::uint8_t> data, std::size_t cap)
    : archive_(&a), crc_(e.crc), data_(data) {
  if (e.method == kStored) return;
  // An entry that declares no size is inflated as it comes while it is
  // small (most are, and hostile ones of empty blocks give nothing). Past
  // kKeepUnknown bytes it is only counted to its end, then inflated again
  // into room of that length: output of unknown length would otherwise grow
  // by copies, each holding the old and the new room at once, and a bomb
  // would take all the cap before it was refused.
  measuring_ = e.size == 0;
  inflater_.emplace(data, cap, e.size);
}

bool Archive::Extraction::step(std::size_t work) {
  work = std::max<std::size_t>(work, 1);
  spent_ = 0;
  if (inflater_) {
    // Inflated and checked in pieces small enough to be checked while the
    // bytes are still in the cache, and large enough that the room the
    // decoder takes ahead of each (zeroed, then cut back) stays small.
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    for (;;) {
      bool done = inflater_->step(std::min(work - spent_, kPiece));
      spent_ += inflater_->spent();
      if (measuring_ && !done && inflater_->length() > kKeepUnknown) {
        inflater_->countOnly();
        running_ = 0;
        checked_ = 0;
      }
      if (measuring_ && inflater_->counting()) {
        if (done) {
          measured_ = inflater_->length();
          measuring_ = false;
          // The length is now known to the byte: as the cap too, the room
          // taken ahead never grows past it (a move of the whole output).
          inflater_.emplace(data_, *measured_, *measured_);
          done = false;
        }
      } else {
        const auto& out = inflater_->output();
        running_ = codec::crc32Update(running_, std::span(out).subspan(checked_));
        checked_ = out.size();
        if (done) measuring_ = false;
      }
      if (done || spent_ >= work) return done;
    }
  }
  // A stored entry is checked a slice at a time too, where it lies.
  const auto slice = data_.subspan(checked_, std::min(work, data_.size() - checked_));
  running_ = codec::crc32Update(running_, slice);
  checked_ += slice.size();
  spent_ = slice.size();
  return checked_ == data_.size();
}

std::size_t Archive::Extraction::consumed() const {
  if (!inflater_) return checked_;
  // Read twice over when counted first: each reading counts half.
  if (measuring_ && inflater_->counting()) return inflater_->consumed() / 2;
  if (measured_) return data_.size() / 2 + inflater_->consumed() / 2;
  return inflater_->consumed();
}

std::size_t Archive::Extraction::produced() const {
  if (!inflater_) return checked_;
  return (measured_ ? *measured_ : 0) + inflater_->length();
}

std::vector<std::uint8_t> Archive::Extraction::take() {
  std::vector<std::uint8_t> keep;
  const auto bytes = take(keep);
  if (!inflater_) keep.assign(bytes.begin(), bytes.end());
  return keep;
}

std::span<const std::uint8_t> Archive::Extraction::take(std::vector<std::uint8_t>& keep) {
  std::span<const std::uint8_t> out = data_.first(checked_);
  if (inflater_) {
    keep = std::move(inflater_->output());
    out = keep;
  }
  archive_->budget_ -= out.size();
  if (running_ != crc_) fail("zip: bad crc");
  return out;
}

}  // namespace bv::zip
