#pragma once
// Reading a ZIP container (PKWARE APPNOTE) from outside: the central
// directory is checked against the limits before any entry is opened, and
// every entry's bytes are checked against their CRC-32. Refusals are E_ZIP
// (E_INFLATE for sizes and compressed data, see inflate.h) with details:
//   "zip: no central directory"  no end-of-central-directory record
//   "zip: too many entries"      more than kMaxEntries
//   "zip: zip64 not supported"   counts or offsets kept in a zip64 record
//   "zip: bad central entry"     an entry without its signature or cut off
//   "zip: name too long"         a name over kMaxNameBytes
//   "zip: bad local entry"       a local header missing, or data past the end
//   "zip: method N"              neither stored (0) nor deflate (8)
//   "zip: bad crc"               the bytes do not match their CRC-32
//   "inflate: too big"           declared sizes over kMaxTotal in all, or
//                                more output than the entry's or the
//                                archive's cap
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zip/inflate.h"

namespace bv::zip {

inline constexpr std::size_t kMaxEntries = 512;
inline constexpr std::size_t kMaxNameBytes = 512;
// Uncompressed bytes of one archive, declared and actually produced.
inline constexpr std::size_t kMaxTotal = 64u * 1024 * 1024;

inline constexpr std::uint16_t kStored = 0;
inline constexpr std::uint16_t kDeflate = 8;

// One central directory record.
struct Entry {
  std::string name;               // as stored, read as UTF-8
  std::uint16_t method = 0;       // kStored, kDeflate or another number
  std::uint32_t crc = 0;          // CRC-32 of the uncompressed bytes
  std::uint64_t packedSize = 0;   // bytes of data in the file
  std::uint64_t size = 0;         // declared uncompressed bytes
  std::uint64_t localOffset = 0;  // where the entry's local header starts
};

// An archive over bytes that outlive it.
class Archive {
 public:
  // Reads and checks the central directory.
  explicit Archive(std::span<const std::uint8_t> file);

  const std::vector<Entry>& entries() const { return entries_; }

  // The first entry of that name, or null.
  const Entry* find(std::string_view name) const;

  // The entry's bytes, checked against its CRC-32. All extractions of one
  // archive together produce at most kMaxTotal bytes.
  std::vector<std::uint8_t> extract(const Entry& e);
  // The same without a copy: a stored entry's bytes where they lie in the
  // file, an inflated one's in `keep`.
  std::span<const std::uint8_t> extract(const Entry& e, std::vector<std::uint8_t>& keep);

  // The same a slice at a time: `begin`, then `step` until it answers true,
  // then `take`. One extraction of an archive at a time.
  class Extraction {
   public:
    // Inflates about `work` units more (Inflater::step; a stored entry's
    // byte is one); true when the entry is all out.
    bool step(std::size_t work);
    // Work units the last step spent.
    std::size_t spent() const { return spent_; }
    // The bytes, checked against their CRC-32 and counted against the cap.
    std::vector<std::uint8_t> take();
    // The same without a copy: a stored entry's bytes where they lie in the
    // file, an inflated one's moved into `keep`.
    std::span<const std::uint8_t> take(std::vector<std::uint8_t>& keep);
    // Bytes of the entry's data read so far (of an entry read twice, the
    // two readings each count half).
    std::size_t consumed() const;
    // Bytes of output so far, of both readings of an entry read twice.
    std::size_t produced() const;

   private:
    friend class Archive;
    Extraction(Archive& a, const Entry& e, std::span<const std::uint8_t> data, std::size_t cap);
    Archive* archive_;
    std::uint32_t crc_;
    std::span<const std::uint8_t> data_;
    std::optional<Inflater> inflater_;
    // An entry without a declared size is kept while it is small; past
    // kKeepUnknown bytes it is counted to its end to learn its length,
    // then inflated into room of that length.
    static constexpr std::size_t kKeepUnknown = std::size_t{1} << 20;
    bool measuring_ = false;
    std::optional<std::size_t> measured_;
    // The CRC-32 of the output so far, taken slice by slice so that no one
    // slice checks a whole large entry.
    std::uint32_t running_ = 0;
    std::size_t checked_ = 0;
    std::size_t spent_ = 0;
  };
  Extraction begin(const Entry& e);

 private:
  std::span<const std::uint8_t> file_;
  std::vector<Entry> entries_;
  std::size_t budget_ = kMaxTotal;
};

}  // namespace bv::zip
