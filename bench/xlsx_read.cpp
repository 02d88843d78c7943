// Workbook reader benchmarks (Google Benchmark), native side of
// bench/xlsx-bench.mjs: a generated sheet of 200,000 rows x 2 columns read
// whole, as spreadsheet programs save it (deflated entries, shared strings)
// and as this program exports it (stored entries, inline strings); a wide
// sheet of 200,000 rows x 20 numbers; and the inflate and CRC-32 of the
// first sheet part alone.
//   bv-bench-xlsx [--benchmark_filter=...]
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "codec/crc32.h"
#include "xlsx/xlsx.h"
#include "zip/inflate.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int kRows = 200000;

// mulberry32, as bench/rng.mjs, so the sheet has the same kind of values.
struct Rng {
  std::uint32_t a;
  double operator()() {
    a += 0x6d2b79f5u;
    std::uint32_t t = a;
    t = (t ^ (t >> 15)) * (t | 1u);
    t ^= t + (t ^ (t >> 7)) * (t | 61u);
    return static_cast<double>(t ^ (t >> 14)) / 4294967296.0;
  }
};

Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes deflated(const Bytes& in) {
  z_stream z{};
  if (deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("deflateInit2");
  Bytes out(deflateBound(&z, static_cast<uLong>(in.size())));
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

void put16(Bytes& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(Bytes& b, std::uint32_t v) {
  put16(b, v & 0xFFFFu);
  put16(b, v >> 16);
}

// A ZIP of deflated entries.
Bytes zipOf(const std::vector<std::pair<std::string, Bytes>>& entries) {
  Bytes file, central;
  for (const auto& [name, data] : entries) {
    const Bytes packed = deflated(data);
    const std::uint32_t crc = bv::codec::crc32(data);
    const auto at = static_cast<std::uint32_t>(file.size());
    put32(file, 0x04034b50);
    put16(file, 20), put16(file, 0x0800), put16(file, 8), put32(file, 0);
    put32(file, crc), put32(file, static_cast<std::uint32_t>(packed.size()));
    put32(file, static_cast<std::uint32_t>(data.size()));
    put16(file, static_cast<std::uint32_t>(name.size())), put16(file, 0);
    file.insert(file.end(), name.begin(), name.end());
    file.insert(file.end(), packed.begin(), packed.end());
    put32(central, 0x02014b50);
    put16(central, 20), put16(central, 20), put16(central, 0x0800), put16(central, 8), put32(central, 0);
    put32(central, crc), put32(central, static_cast<std::uint32_t>(packed.size()));
    put32(central, static_cast<std::uint32_t>(data.size()));
    put16(central, static_cast<std::uint32_t>(name.size()));
    for (int k = 0; k < 4; ++k) put16(central, 0);  // extra, comment, disk, internal attributes
    put32(central, 0), put32(central, at);
    central.insert(central.end(), name.begin(), name.end());
  }
  const auto cdAt = static_cast<std::uint32_t>(file.size());
  file.insert(file.end(), central.begin(), central.end());
  put32(file, 0x06054b50);
  put16(file, 0), put16(file, 0);
  put16(file, static_cast<std::uint32_t>(entries.size())), put16(file, static_cast<std::uint32_t>(entries.size()));
  put32(file, static_cast<std::uint32_t>(central.size())), put32(file, cdAt), put16(file, 0);
  return file;
}

// Column A a code unique to the row (a shared string each), column B a
// number with two decimals; a header row first. The sheet part alone is
// kept in `sheetPart` for the inflate benchmark.
Bytes sharedBook(Bytes* sheetPart = nullptr) {
  Rng r{7};
  std::string sheet =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet "
      "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><dimension ref=\"A1:B200000\"/><sheetData>";
  std::string sst = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<sst count=\"200000\" uniqueCount=\"200000\">";
  char buf[160];
  sst += "<si><t>Column A</t></si><si><t>Column B</t></si>";
  sheet += "<row r=\"1\" spans=\"1:2\"><c r=\"A1\" s=\"1\" t=\"s\"><v>0</v></c><c r=\"B1\" s=\"1\" t=\"s\"><v>1</v></c></row>";
  for (int y = 2; y <= kRows; ++y) {
    std::snprintf(buf, sizeof buf, "<si><t>LOT-%06d</t></si>", y);
    sst += buf;
    std::snprintf(buf, sizeof buf, "<row r=\"%d\" spans=\"1:2\"><c r=\"A%d\" t=\"s\"><v>%d</v></c><c r=\"B%d\"><v>%g</v></c></row>",
                  y, y, y, y, static_cast<double>(static_cast<long>(r() * 100000)) / 100);
    sheet += buf;
  }
  sheet += "</sheetData></worksheet>";
  sst += "</sst>";
  if (sheetPart) *sheetPart = bytesOf(sheet);
  return zipOf({{"xl/workbook.xml",
                 bytesOf("<workbook><sheets><sheet name=\"Stock\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>")},
                {"xl/_rels/workbook.xml.rels",
                 bytesOf("<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/></Relationships>")},
                {"xl/worksheets/sheet1.xml", bytesOf(sheet)},
                {"xl/sharedStrings.xml", bytesOf(sst)}});
}

// The same rows as this program writes them: stored, inline strings.
Bytes inlineBook() {
  bv::xlsx::SheetIn s;
  s.name = "Stock";
  s.rows.push_back({std::string("Column 0"), std::string("Column 1")});
  char buf[32];
  for (int y = 1; y < kRows; ++y) {
    std::snprintf(buf, sizeof buf, "LOT-%06d", y);
    s.rows.push_back({std::string(buf), y * 0.25 + 1});
  }
  return bv::xlsx::write(std::span(&s, 1));
}

// A wide sheet within the limits: 200,000 rows of 20 one-digit numbers,
// cells without references (62 MB of sheet part), no dimension.
Bytes wideBook() {
  std::string sheet = "<worksheet><sheetData>";
  for (int y = 1; y <= kRows; ++y) {
    sheet += "<row r=\"" + std::to_string(y) + "\">";
    for (int x = 0; x < 20; ++x) sheet += "<c><v>" + std::to_string((x + y) % 10) + "</v></c>";
    sheet += "</row>";
  }
  sheet += "</sheetData></worksheet>";
  return zipOf({{"xl/workbook.xml", bytesOf("<workbook><sheets><sheet name=\"Wide\" r:id=\"rId1\"/></sheets></workbook>")},
                {"xl/_rels/workbook.xml.rels",
                 bytesOf("<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/></Relationships>")},
                {"xl/worksheets/sheet1.xml", bytesOf(sheet)}});
}

void checkRead(benchmark::State& state, const Bytes& book) {
  for (auto _ : state) {
    const bv::xlsx::Workbook wb = bv::xlsx::read(book);
    if (wb.sheets.at(0).rows.size() != kRows) state.SkipWithError("rows missing");
    benchmark::DoNotOptimize(wb.texts.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(book.size()));
}

void BM_ReadShared(benchmark::State& state) {
  static const Bytes book = sharedBook();
  checkRead(state, book);
}
BENCHMARK(BM_ReadShared)->Unit(benchmark::kMillisecond);

void BM_ReadInline(benchmark::State& state) {
  static const Bytes book = inlineBook();
  checkRead(state, book);
}
BENCHMARK(BM_ReadInline)->Unit(benchmark::kMillisecond);

void BM_ReadWide(benchmark::State& state) {
  static const Bytes book = wideBook();
  checkRead(state, book);
}
BENCHMARK(BM_ReadWide)->Unit(benchmark::kMillisecond);

// The sheet part's inflate and CRC-32 alone, as the read does them.
void BM_InflateSheet(benchmark::State& state) {
  static Bytes sheet;
  static const Bytes packed = [] {
    sharedBook(&sheet);
    return deflated(sheet);
  }();
  for (auto _ : state) {
    // With the room the entry declares, as the reader takes it.
    bv::zip::Inflater f(packed, sheet.size(), sheet.size());
    while (!f.step(SIZE_MAX)) {
    }
    benchmark::DoNotOptimize(f.output().data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(sheet.size()));
}
BENCHMARK(BM_InflateSheet)->Unit(benchmark::kMillisecond);

void BM_Crc32(benchmark::State& state) {
  static Bytes sheet;
  static const bool made = (sharedBook(&sheet), true);
  benchmark::DoNotOptimize(made);
  for (auto _ : state) benchmark::DoNotOptimize(bv::codec::crc32(sheet));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(sheet.size()));
}
BENCHMARK(BM_Crc32)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
