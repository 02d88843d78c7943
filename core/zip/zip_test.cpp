#include <gtest/gtest.h>

#include "base/error.h"
#include "codec/crc32.h"
#include "zip/test_deflate.h"
#include "zip/zip_read.h"
#include "zip/zip_write.h"

namespace bv::zip {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint32_t u32(const Bytes& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

TEST(Zip, StoredEntriesReadBackInOrder) {
  const std::vector<FileIn> files = {{"[Content_Types].xml", {'<', 'x', '/', '>'}},
                                     {"xl/empty.xml", {}},
                                     {"حامل/٣.xml", Bytes(70000, 'z')}};
  const Bytes zip = writeStored(files);
  Archive a(zip);
  ASSERT_EQ(3u, a.entries().size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    const Entry& e = a.entries()[i];
    EXPECT_EQ(files[i].name, e.name);
    EXPECT_EQ(kStored, e.method);
    EXPECT_EQ(files[i].data.size(), e.size);
    EXPECT_EQ(codec::crc32(files[i].data), e.crc);
    EXPECT_EQ(files[i].data, a.extract(e));
  }
  EXPECT_EQ(&a.entries()[1], a.find("xl/empty.xml"));
  EXPECT_EQ(nullptr, a.find("xl/missing.xml"));
  // End record: no comment, both counts 3, the directory right after the data.
  const std::size_t end = zip.size() - 22;
  EXPECT_EQ(0x06054b50u, u32(zip, end));
  EXPECT_EQ(0x00030003u, u32(zip, end + 8));
  const std::uint32_t cdAt = u32(zip, end + 16);
  EXPECT_EQ(end, cdAt + u32(zip, end + 12));
  // Central entry: made by 20, needs 20, UTF-8 names, stored, time and date 0.
  EXPECT_EQ(0x02014b50u, u32(zip, cdAt));
  EXPECT_EQ(0x00140014u, u32(zip, cdAt + 4));
  EXPECT_EQ(0x00000800u, u32(zip, cdAt + 8));
  EXPECT_EQ(0u, u32(zip, cdAt + 12));
}

// A zip64 archive keeps its counts in a record of its own, the end record's
// saturated beside the record's locator: refused by that name, not as an
// archive of 65,535 entries. Without the locator the count is a count.
TEST(Zip, Zip64IsRefusedByName) {
  const std::vector<FileIn> files = {{"a.xml", {'<', 'a', '/', '>'}}};
  const Bytes plain = writeStored(files);
  const std::size_t end = plain.size() - 22;
  Bytes zip64(plain.begin(), plain.begin() + end);
  for (const std::uint32_t v : {0x07064b50u, 0u, 0u, 0u, 1u})  // locator: disk, record offset (8 bytes), disks
    for (int k = 0; k < 4; ++k) zip64.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
  zip64.insert(zip64.end(), plain.begin() + end, plain.end());
  Bytes full = zip64, many = plain;
  for (Bytes* b : {&full, &many})
    for (const std::size_t at : {b->size() - 14, b->size() - 12}) (*b)[at] = (*b)[at + 1] = 0xFF;
  const auto refusal = [](const Bytes& b) {
    try {
      Archive a(b);
    } catch (const Error& e) {
      return e.detail();
    }
    return std::string("accepted");
  };
  EXPECT_EQ("zip: zip64 not supported", refusal(full));
  EXPECT_EQ("zip: too many entries", refusal(many));
  EXPECT_EQ("accepted", refusal(zip64));
}

// A ZIP of one deflated entry that declares `declared` bytes, laid out as
// the APPNOTE says.
Bytes oneDeflated(const Bytes& data, std::uint32_t declared) {
  const Bytes packed = test::zlibDeflate(data);
  Bytes out;
  auto put = [&](std::uint32_t v, int n) {
    for (int k = 0; k < n; ++k) out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
  };
  auto fields = [&] {  // version, flags, method 8, time, date, crc, sizes, name length, extra length
    for (std::uint32_t v : {20u, 0u, 8u, 0u, 0u}) put(v, 2);
    put(codec::crc32(data), 4);
    put(static_cast<std::uint32_t>(packed.size()), 4);
    put(declared, 4);
    put(1, 2);
    put(0, 2);
  };
  put(0x04034b50, 4);
  fields();
  out.push_back('a');
  out.insert(out.end(), packed.begin(), packed.end());
  const std::uint32_t cdAt = static_cast<std::uint32_t>(out.size());
  put(0x02014b50, 4);
  put(20, 2);
  fields();
  for (int k = 0; k < 3; ++k) put(0, 2);  // comment length, disk, internal attributes
  put(0, 4);
  put(0, 4);  // the local header's offset
  out.push_back('a');
  const std::uint32_t cdSize = static_cast<std::uint32_t>(out.size()) - cdAt;
  put(0x06054b50, 4);
  for (std::uint32_t v : {0u, 0u, 1u, 1u}) put(v, 2);
  put(cdSize, 4);
  put(cdAt, 4);
  put(0, 2);
  return out;
}

// An entry that declares no size is read once to learn its length and
// again into room of that length: the same bytes, whole or in slices.
TEST(Zip, AnEntryWithoutADeclaredSizeReadsBackWhole) {
  Bytes text;
  for (int i = 0; i < 40000; ++i) text.push_back(static_cast<std::uint8_t>("<row r=\"7\"><c><v>12</v></c></row>"[i % 32] + i % 3));
  for (const Bytes& data : {text, Bytes()}) {
    const Bytes zip = oneDeflated(data, 0);
    Archive a(zip);
    ASSERT_EQ(0u, a.entries()[0].size);
    EXPECT_EQ(data, a.extract(a.entries()[0])) << data.size();
    Archive b(zip);
    Archive::Extraction x = b.begin(b.entries()[0]);
    std::size_t produced = 0, consumed = 0;
    while (!x.step(5000)) {
      EXPECT_GE(x.produced(), produced);
      EXPECT_GE(x.consumed(), consumed);
      produced = x.produced();
      consumed = x.consumed();
    }
    EXPECT_EQ(data, x.take()) << data.size();
  }
  // Its bytes are still checked: a wrong CRC-32 is refused after both readings.
  Bytes bad = oneDeflated(text, 0);
  bad[bad.size() - 22 - 47 + 16] ^= 1;
  Archive c(bad);
  try {
    c.extract(c.entries()[0]);
    ADD_FAILURE() << "accepted";
  } catch (const Error& e) {
    EXPECT_EQ("zip: bad crc", e.detail());
  }
}

TEST(Zip, TheArchiveCapCountsStoredEntriesToo) {
  // A stored entry that declares nothing still spends the archive's budget.
  std::vector<FileIn> files = {{"a", Bytes(40u << 20, 1)}, {"b", Bytes(30u << 20, 2)}};
  Bytes zip = writeStored(files);
  // Declare 0 bytes for both, as a hostile file may.
  const std::uint32_t cdAt = u32(zip, zip.size() - 6);
  std::size_t at = cdAt;
  for (int i = 0; i < 2; ++i) {
    for (int k = 0; k < 4; ++k) zip[at + 24 + k] = 0;
    at += 46 + zip[at + 28];
  }
  Archive a(zip);
  EXPECT_EQ(files[0].data, a.extract(a.entries()[0]));
  try {
    a.extract(a.entries()[1]);
    ADD_FAILURE() << "second entry accepted";
  } catch (const Error& e) {
    EXPECT_EQ("inflate: too big", e.detail());
  }
}

}  // namespace
}  // namespace bv::zip
