#include <gtest/gtest.h>

#include "base/error.h"
#include "codec/crc32.h"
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
