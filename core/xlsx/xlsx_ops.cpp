// Seam operations of the spreadsheet module. Workbook bytes cross as bytes;
// a read workbook comes back with its texts listed once and each row as
// two flat lists of column and value: {n:[col, number, …], t:[col, text
// index, …]}, so rows stay small however wide or repetitive the sheet is.
#include <cmath>

#include "base/js_read.h"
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

// bytes -> {texts, sheets:[{name, rows}]}.
seam::Reply opRead(const Json&, std::span<const std::uint8_t> bytes) {
  const Workbook wb = read(bytes);
  Json sheets = Json::array();
  for (const SheetRead& s : wb.sheets) {
    Json rows = Json::array();
    for (const auto& row : s.rows) {
      Json n = Json::array(), t = Json::array();
      for (const Cell& c : row) {
        Json& list = c.isText ? t : n;
        list.push_back(c.col);
        if (c.isText)
          list.push_back(c.text);
        else
          list.push_back(c.number);
      }
      Json r = Json::object();
      if (!n.empty()) r["n"] = std::move(n);
      if (!t.empty()) r["t"] = std::move(t);
      rows.push_back(std::move(r));
    }
    Json sheet = Json::object();
    sheet["name"] = s.name;
    sheet["rows"] = std::move(rows);
    sheets.push_back(std::move(sheet));
  }
  Json out = Json::object();
  out["texts"] = wb.texts;
  out["sheets"] = std::move(sheets);
  return {std::move(out), {}};
}

// {n} -> "YYYY-MM-DD" or null.
seam::Reply opSerialToISO(const Json& args, std::span<const std::uint8_t>) {
  const Json& n = member(args, "n");
  const auto day = n.is_number() ? serialToISO(n.get<double>()) : std::nullopt;
  return {day ? Json(*day) : Json(nullptr), {}};
}

BV_SEAM_OP("xlsxWrite", opWrite);
BV_SEAM_OP("xlsxRead", opRead);
BV_SEAM_OP("xlsxSerialToISO", opSerialToISO);

}  // namespace
}  // namespace bv::xlsx
