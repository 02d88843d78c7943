// Seam operations of the spreadsheet module. Workbook bytes cross as bytes.
// A workbook is read behind a handle, a slice at a time (open, step until
// done, fetch its texts and rows in ranges, close), so the page never waits
// long on one call. Texts and rows come back as bytes, not a JSON answer,
// which would cost more to write and to parse than the read itself; only
// rows of whole numbers come as one JSON text of lists inside the bytes:
//   texts  u32 count, u32 UTF-16 length of each, u32 UTF-8 length of each,
//          then all texts as UTF-8
//   rows   u32 rows, u32 cells, u32 length of the list text, u32 0, f64
//          value of each cell (the number, or the text's index), u32 cell
//          count of each row (kListed: the row is the next list of the list
//          text), u32 of each cell: its column times two, plus one for a
//          text (small numbers stay small integers in the page's engine);
//          then the list text: JSON, one list per row of whole numbers
//          from column A without a gap (the page's JSON.parse builds the
//          lists of a long text where they last, so a wide sheet of
//          millions of numbers costs its collector nothing to keep);
//          little-endian
#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/js_read.h"
#include "codec/utf8.h"
#include "seam/seam.h"
#include "xlsx/xlsx.h"

namespace bv::xlsx {
namespace {

CellIn cellOf(const Json& v) {
  if (v.is_number()) {
    const double d = v.get<double>();
    if (std::isfinite(d)) return d;
    return std::monostate{};
  }
  if (v.is_string()) return v.get<std::string>();
  if (v.is_null() || isUndefined(v)) return std::monostate{};
  return stringOf(v);
}

SheetIn sheetOf(const Json& s) {
  SheetIn out;
  const Json& name = member(s, "name");
  out.name = name.is_string() ? name.get<std::string>() : isUndefined(name) ? std::string() : stringOf(name);
  const Json& rows = member(s, "rows");
  if (rows.is_array()) {
    for (const Json& r : rows) {
      std::vector<CellIn> row;
      if (r.is_array())
        for (const Json& c : r) row.push_back(cellOf(c));
      out.rows.push_back(std::move(row));
    }
  }
  const Json& widths = member(s, "widths");
  if (widths.is_array())
    for (const Json& w : widths) out.widths.push_back(w.is_null() ? NAN : toNumber(w));
  out.rtl = truthy(member(s, "rtl"));
  out.wrapHead = truthy(member(s, "wrapHead"));
  // A header row below title rows; anything but a whole number from 0 leaves it first.
  const Json& head = member(s, "headRow");
  if (head.is_number()) {
    const double h = head.get<double>();
    if (h >= 0 && h < 1048576 && std::floor(h) == h) out.headRow = static_cast<std::size_t>(h);
  }
  return out;
}

// {sheets} -> the .xlsx bytes.
seam::Reply opWrite(const Json& args, std::span<const std::uint8_t>) {
  const Json& sheets = seam::arg(args, "sheets");
  if (!sheets.is_array()) throw Error("E_ARGS", "sheets must be a list");
  std::vector<SheetIn> in;
  for (const Json& s : sheets) in.push_back(sheetOf(s));
  return {Json(nullptr), write(in)};
}

// A workbook being read: its bytes (or where the page holds them), and the
// reading over them.
struct OpenBook {
  std::vector<std::uint8_t> file;
  std::span<const std::uint8_t> held;
  std::optional<Reading> reading;
  Workbook book;
  bool done = false;
};

seam::Handles<std::unique_ptr<OpenBook>>& books() {
  static seam::Handles<std::unique_ptr<OpenBook>> h;
  return h;
}

void put32(seam::Bytes& out, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
}
void put32At(seam::Bytes& out, std::size_t at, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) out[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
}

// A range [from, to) of `size` items, clamped.
std::pair<std::size_t, std::size_t> rangeOf(const Json& args, std::size_t size) {
  auto at = [&](const char* key, std::size_t def) {
    const Json& v = member(args, key);
    if (!v.is_number()) return def;
    const double d = v.get<double>();
    return d <= 0 ? std::size_t{0} : d >= static_cast<double>(size) ? size : static_cast<std::size_t>(d);
  };
  const std::size_t from = at("from", 0);
  return {from, std::max(from, at("to", size))};
}

OpenBook& readBook(const Json& args) {
  OpenBook& b = *books().get(seam::arg(args, "id"));
  if (!b.done) throw Error("E_ARGS", "the workbook is still being read");
  return b;
}

// bytes, {whole, held} -> {id}: the container's directory is read; nothing
// else yet. With `whole` the workbook is read at once, in the call, from the
// bytes as they were passed (no copy of them is kept); a refusal then comes
// here and leaves nothing open. With `held` the page holds the bytes where
// they are and passes them to every step (no copy either: a first copy
// into fresh memory costs as much as a read's step).
seam::Reply opOpen(const Json& args, std::span<const std::uint8_t> bytes) {
  auto b = std::make_unique<OpenBook>();
  if (truthy(member(args, "whole"))) {
    b->book = read(bytes);
    b->done = true;
  } else if (truthy(member(args, "held"))) {
    b->held = bytes;
    b->reading.emplace(bytes);
  } else {
    b->file.assign(bytes.begin(), bytes.end());
    b->reading.emplace(b->file);
  }
  return {Json{{"id", books().create(std::move(b))}}, {}};
}

// Steps of `work` bytes in pieces until the read is done, the work is spent
// or `ms` milliseconds have passed (none: no time limit). A byte costs
// several times more to scan than to inflate, and some markup more than
// other, so only the time keeps every step of the page short.
bool stepFor(Reading& reading, std::size_t work, double ms) {
  if (!(ms > 0)) return reading.step(work);
  constexpr std::size_t kPiece = 1 << 18;  // a fraction of a millisecond to read
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(ms));
  for (;;) {
    const std::size_t piece = std::min(work, kPiece);
    if (reading.step(piece)) return true;
    work -= piece;
    if (work == 0 || Clock::now() >= end) return false;
  }
}

// {id, work, ms} (and a held workbook's bytes) -> {done, progress} and, once done, {texts, sheets:[{name, rows, same?}], date1904?}:
// about `work` bytes more inflated or scanned (no `work`: no limit), for
// at most about `ms` milliseconds (stepFor). A refusal frees the workbook.
seam::Reply opStep(const Json& args, std::span<const std::uint8_t> bytes) {
  const Json& id = seam::arg(args, "id");
  OpenBook& b = *books().get(id);
  Json out = Json::object();
  if (!b.done && b.held.data() && (bytes.data() != b.held.data() || bytes.size() != b.held.size()))
    throw Error("E_ARGS", "a held workbook's steps take the bytes it was opened with");
  if (!b.done) {
    const double w = toNumber(member(args, "work"));
    const std::size_t work = w >= 1 && w < 1e15 ? static_cast<std::size_t>(w) : SIZE_MAX;
    try {
      const Json& ms = member(args, "ms");
      b.done = stepFor(*b.reading, work, ms.is_number() ? ms.get<double>() : 0);
    } catch (...) {
      books().free(id);
      throw;
    }
    if (b.done) {
      b.book = b.reading->take();
      b.reading.reset();
      // The bytes are all read: only the workbook stays.
      std::vector<std::uint8_t>().swap(b.file);
    }
  }
  out["done"] = b.done;
  out["progress"] = b.done ? 1.0 : b.reading->progress();
  if (b.done) {
    Json sheets = Json::array();
    for (const SheetRead& s : b.book.sheets) {
      Json sheet{{"name", s.name}, {"rows", s.rows.size()}};
      if (s.sameAs) sheet["same"] = *s.sameAs;  // its rows are that sheet's: fetched once
      sheets.push_back(std::move(sheet));
    }
    out["texts"] = b.book.texts.size();
    out["sheets"] = std::move(sheets);
    if (b.book.date1904) out["date1904"] = true;
  }
  return {std::move(out), {}};
}

// The end of the range [from, to) of items that keeps within `most` (of
// args, none: no limit), each costing `cost(i)`; at least one item.
template <typename Cost>
std::size_t endWithin(const Json& args, std::size_t from, std::size_t to, Cost cost) {
  const Json& m = member(args, "most");
  if (!m.is_number() || from >= to) return to;
  const double most = m.get<double>();
  double spent = static_cast<double>(cost(from));
  std::size_t end = from + 1;
  while (end < to && spent + static_cast<double>(cost(end)) <= most) spent += static_cast<double>(cost(end++));
  return end;
}

// {id, from, to, most?} -> texts [from, to) as bytes, or as many as keep
// within `most` bytes (a text costs its bytes and 16).
seam::Reply opTexts(const Json& args, std::span<const std::uint8_t>) {
  const OpenBook& b = readBook(args);
  const auto [from, whole] = rangeOf(args, b.book.texts.size());
  const std::size_t to = endWithin(args, from, whole, [&](std::size_t i) { return b.book.texts[i].size() + 16; });
  seam::Bytes out;
  const std::size_t n = to - from;
  std::size_t size = 4 + 8 * n;
  for (std::size_t i = from; i < to; ++i) size += b.book.texts[i].size();
  out.reserve(size);
  put32(out, static_cast<std::uint32_t>(n));
  out.resize(4 + 8 * n);
  for (std::size_t i = from; i < to; ++i) {
    std::string_view t = b.book.texts[i];
    std::string mended;
    long long units = codec::validUtf16Length(t);
    if (units < 0) {
      // What a JSON answer would carry: each broken sequence as U+FFFD.
      mended = Json::parse(Json(std::string(t)).dump(-1, ' ', false, Json::error_handler_t::replace)).get<std::string>();
      t = mended;
      units = static_cast<long long>(utf16Length(t));
    }
    put32At(out, 4 + 4 * (i - from), static_cast<std::uint32_t>(units));
    put32At(out, 4 + 4 * n + 4 * (i - from), static_cast<std::uint32_t>(t.size()));
    out.insert(out.end(), t.begin(), t.end());
  }
  return {Json(nullptr), std::move(out)};
}

// The rows answer writes its numbers as they lie in memory.
static_assert(std::endian::native == std::endian::little);

// The cell count of a row that the list text holds.
constexpr std::uint32_t kListed = 0xFFFFFFFF;
// Whole numbers below this are written in the list text by their digits.
constexpr double kWholeMost = 1e15;

// Whether a row goes in the list text: cells from column A without a gap,
// every one a whole number that its digits write exactly. Other rows keep
// their holes and their numbers' every bit in the cells.
bool listed(const Row& row) {
  if (row.empty()) return false;
  for (std::size_t k = 0; k < row.size(); ++k) {
    const Cell& c = row[k];
    if (c.isText || c.col != static_cast<int>(k) || !(c.number > -kWholeMost && c.number < kWholeMost) || std::trunc(c.number) != c.number)
      return false;
  }
  return true;
}

// A whole number of the list text (-0 as 0, as the JSON form of a number gives it).
void putWhole(std::string& out, double x) {
  long long n = static_cast<long long>(x);
  if (n < 0) {
    out += '-';
    n = -n;
  }
  char digits[20];
  int k = 0;
  do digits[k++] = static_cast<char>('0' + n % 10);
  while ((n /= 10) > 0);
  while (k > 0) out += digits[--k];
}

// {id, sheet, from, to, most?} -> rows [from, to) of that sheet as bytes,
// or as many as keep within `most` (a row costs its cells and 1).
seam::Reply opRows(const Json& args, std::span<const std::uint8_t>) {
  const OpenBook& b = readBook(args);
  const Json& sheet = seam::arg(args, "sheet");
  const double si = sheet.is_number() ? sheet.get<double>() : -1;
  if (!(si >= 0 && si < static_cast<double>(b.book.sheets.size()))) throw Error("E_ARGS", "no such sheet");
  const auto& rows = b.book.sheets[static_cast<std::size_t>(si)].rows;
  const auto [from, whole] = rangeOf(args, rows.size());
  const std::size_t to = endWithin(args, from, whole, [&](std::size_t r) { return rows[r].size() + 1; });
  std::string lists;
  std::size_t cells = 0;
  // Each row's form, decided once for both passes.
  std::vector<bool> inList(to - from);
  for (std::size_t r = from; r < to; ++r) {
    const Row row = rows[r];
    if (!listed(row)) {
      cells += row.size();
      continue;
    }
    inList[r - from] = true;
    lists += lists.empty() ? "[[" : ",[";
    for (std::size_t k = 0; k < row.size(); ++k) {
      if (k) lists += ',';
      putWhole(lists, row[k].number);
    }
    lists += ']';
  }
  if (!lists.empty()) lists += ']';
  const std::size_t nRows = to - from;
  constexpr std::size_t kHead = 16;
  seam::Bytes out(kHead + 8 * cells + 4 * nRows + 4 * cells + lists.size());
  put32At(out, 0, static_cast<std::uint32_t>(nRows));
  put32At(out, 4, static_cast<std::uint32_t>(cells));
  put32At(out, 8, static_cast<std::uint32_t>(lists.size()));
  std::size_t v = kHead, len = kHead + 8 * cells, col = len + 4 * nRows;
  for (std::size_t r = from; r < to; ++r) {
    const Row row = rows[r];
    if (inList[r - from]) {
      put32At(out, len, kListed);
      len += 4;
      continue;
    }
    put32At(out, len, static_cast<std::uint32_t>(row.size()));
    len += 4;
    for (const Cell& c : row) {
      // -0 as 0, as the JSON form of a number gives it.
      const double value = c.isText ? static_cast<double>(c.text) : c.number == 0 ? 0.0 : c.number;
      std::memcpy(out.data() + v, &value, 8);  // little-endian, as checked above
      v += 8;
      const std::uint32_t kind = static_cast<std::uint32_t>(c.col) * 2 + (c.isText ? 1u : 0u);
      std::memcpy(out.data() + col, &kind, 4);
      col += 4;
    }
  }
  std::memcpy(out.data() + col, lists.data(), lists.size());
  return {Json(nullptr), std::move(out)};
}

// {id} -> null: the workbook and everything of it is freed.
seam::Reply opClose(const Json& args, std::span<const std::uint8_t>) {
  books().free(member(args, "id"));
  return {Json(nullptr), {}};
}

// {n} -> "YYYY-MM-DD" or null.
seam::Reply opSerialToISO(const Json& args, std::span<const std::uint8_t>) {
  const Json& n = member(args, "n");
  const auto day = n.is_number() ? serialToISO(n.get<double>()) : std::nullopt;
  return {day ? Json(*day) : Json(nullptr), {}};
}

BV_SEAM_OP("xlsxWrite", opWrite);
BV_SEAM_OP("xlsxOpen", opOpen);
BV_SEAM_OP("xlsxStep", opStep);
BV_SEAM_OP("xlsxTexts", opTexts);
BV_SEAM_OP("xlsxRows", opRows);
BV_SEAM_OP("xlsxClose", opClose);
BV_SEAM_OP("xlsxSerialToISO", opSerialToISO);

}  // namespace
}  // namespace bv::xlsx
