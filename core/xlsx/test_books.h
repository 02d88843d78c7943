#pragma once
// Workbooks for the reader's tests: fixtures, ZIPs laid out by hand (also
// ones no honest writer makes), and what a read gives or refuses.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/js_write.h"
#include "codec/crc32.h"
#include "xlsx/xlsx.h"
#include "zip/test_deflate.h"
#include "zip/zip_read.h"

namespace bv::xlsx::test {

using Bytes = std::vector<std::uint8_t>;
using Grid = std::vector<std::vector<std::string>>;

inline Bytes bytesOf(std::string_view s) { return {s.begin(), s.end()}; }

inline Bytes fixture(const char* name) {
  std::ifstream f(std::string("fixtures/") + name, std::ios::binary);
  EXPECT_TRUE(f.good()) << name;
  return {std::istreambuf_iterator<char>(f), {}};
}

// A sheet as text: numbers as JS prints them, texts in quotes, "" empty.
inline Grid grid(const Workbook& wb, std::size_t sheet) {
  Grid g;
  for (const auto& row : wb.sheets.at(sheet).rows) {
    std::vector<std::string> r;
    for (const Cell& c : row) {
      r.resize(c.col + 1);
      r[c.col] = c.isText ? "'" + wb.texts.at(c.text) + "'" : numberText(c.number);
    }
    g.push_back(r);
  }
  return g;
}

// One raw ZIP entry, written as given (data already compressed).
struct Raw {
  std::string name;
  Bytes data;
  std::uint16_t method = 0;
  std::uint32_t crc = 0;
  std::uint32_t size = 0;
};

inline void put16(Bytes& o, std::uint32_t v) {
  o.push_back(v & 0xFF);
  o.push_back((v >> 8) & 0xFF);
}
inline void put32(Bytes& o, std::uint32_t v) {
  put16(o, v & 0xFFFF);
  put16(o, v >> 16);
}

// A ZIP of raw entries, laid out as the APPNOTE says, for files no honest
// writer makes.
inline Bytes zipOf(const std::vector<Raw>& entries) {
  Bytes out, cd;
  for (const Raw& e : entries) {
    const std::uint32_t at = static_cast<std::uint32_t>(out.size());
    for (Bytes* b : {&out, &cd}) {
      put32(*b, b == &out ? 0x04034b50 : 0x02014b50);
      if (b == &cd) put16(*b, 20);
      for (std::uint32_t v : {20u, 0u, static_cast<std::uint32_t>(e.method), 0u, 0u}) put16(*b, v);
      put32(*b, e.crc);
      put32(*b, static_cast<std::uint32_t>(e.data.size()));
      put32(*b, e.size);
      put16(*b, static_cast<std::uint32_t>(e.name.size()));
      put16(*b, 0);
      if (b == &cd) {
        for (int k = 0; k < 3; ++k) put16(*b, 0);  // comment length, disk, internal attributes
        put32(*b, 0);
        put32(*b, at);
      }
      b->insert(b->end(), e.name.begin(), e.name.end());
      if (b == &out) out.insert(out.end(), e.data.begin(), e.data.end());
    }
  }
  const std::uint32_t cdAt = static_cast<std::uint32_t>(out.size());
  out.insert(out.end(), cd.begin(), cd.end());
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, static_cast<std::uint32_t>(entries.size()));
  put16(out, static_cast<std::uint32_t>(entries.size()));
  put32(out, static_cast<std::uint32_t>(cd.size()));
  put32(out, cdAt);
  put16(out, 0);
  return out;
}

inline Raw stored(std::string name, const Bytes& data) {
  return {std::move(name), data, 0, codec::crc32(data), static_cast<std::uint32_t>(data.size())};
}
inline Raw deflated(std::string name, const Bytes& data) {
  return {std::move(name), zip::test::zlibDeflate(data), 8, codec::crc32(data), static_cast<std::uint32_t>(data.size())};
}

// The same workbook with every entry deflated by zlib, as programs save it.
inline Bytes deflatedCopy(const Bytes& file) {
  zip::Archive a(file);
  std::vector<Raw> raws;
  for (const zip::Entry& e : a.entries()) raws.push_back(deflated(e.name, a.extract(e)));
  return zipOf(raws);
}

// A workbook of one sheet "S" whose part and any others are given.
inline Bytes bookOf(std::vector<Raw> parts) {
  std::vector<Raw> raws = {
      stored("xl/workbook.xml", bytesOf("<workbook><sheets><sheet name=\"S\" r:id=\"rId1\"/></sheets></workbook>")),
      stored("xl/_rels/workbook.xml.rels",
             bytesOf("<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/></Relationships>")),
  };
  raws.insert(raws.end(), parts.begin(), parts.end());
  return zipOf(raws);
}

inline Bytes workbookWith(const std::string& sheetXml) {
  return bookOf({stored("xl/worksheets/sheet1.xml", bytesOf("<worksheet><sheetData>" + sheetXml + "</sheetData></worksheet>"))});
}

inline std::string refusal(const Bytes& file) {
  try {
    read(file);
  } catch (const Error& e) {
    EXPECT_TRUE(e.code() == "E_ZIP" || e.code() == "E_INFLATE" || e.code() == "E_XML" || e.code() == "E_XLSX")
        << e.code();
    return e.detail();
  }
  return "accepted";
}

// The workbook as one text, or its refusal: read whole, or with `work` a
// slice at a time.
inline std::string outcome(const Bytes& file, std::size_t work = 0) {
  try {
    Workbook wb;
    if (work == 0) {
      wb = read(file);
    } else {
      Reading r(file);
      while (!r.step(work)) {
      }
      wb = r.take();
    }
    std::string out;
    for (std::size_t i = 0; i < wb.sheets.size(); ++i)
      for (const auto& row : grid(wb, i)) {
        for (const std::string& cell : row) out += cell + ",";
        out += "\n";
      }
    return out;
  } catch (const Error& e) {
    return "refused " + e.detail();
  }
}

}  // namespace bv::xlsx::test
