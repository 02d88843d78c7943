// Workbook reading (ECMA-376 Part 1, SpreadsheetML): the package and its
// parts in order.
//   xl/workbook.xml             <workbookPr date1904=…/>
//                               <sheets><sheet name=… r:id=…/></sheets>
//   xl/_rels/workbook.xml.rels  <Relationship Id=… Target=…/>
//   xl/sharedStrings.xml        read_shared.cpp
//   the sheet parts             read_sheet.cpp
// Everything else in the package is left unread, and unopened.
//
// The read goes part by part (shared strings, then each sheet), each part
// inflated and then scanned a slice at a time, so `Reading` can stop after
// any slice and go on where it stopped.
#include <algorithm>
#include <map>

#include "base/error.h"
#include "xlsx/read_parts.h"
#include "xlsx/read_values.h"
#include "xlsx/xlsx.h"
#include "xml/scan.h"
#include "zip/zip_read.h"

namespace bv::xlsx {
namespace {

using detail::attrText;
using detail::shortOf;
using detail::shown;
using xml::Kind;
using xml::Token;

// The part a sheet's relationship points at, as a package path: a target
// with a leading slash is from the package root, one that starts with xl/
// too (as some writers give it), any other from the workbook's folder xl/;
// "." and ".." segments are folded. A target that leaves the package is
// refused: read as a missing part it would give an empty sheet.
std::string partOf(const std::string& target) {
  std::string_view rest = target;
  std::vector<std::string_view> segments;
  if (rest.starts_with("/")) rest.remove_prefix(1);
  else if (!rest.starts_with("xl/")) segments.push_back("xl");
  for (;;) {
    const std::size_t slash = rest.find('/');
    const std::string_view seg = rest.substr(0, slash);
    if (seg == "..") {
      if (segments.empty()) throw Error("E_XLSX", "xlsx: sheet part outside the package (" + shown(target) + ")");
      segments.pop_back();
    } else if (seg != ".") {
      segments.push_back(seg);
    }
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  std::string part;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (i > 0) part += '/';
    part += segments[i];
  }
  return part;
}

// One part to read: inflated a slice at a time, then scanned a slice at a
// time.
struct Part {
  const zip::Entry* entry = nullptr;  // null: nothing to read
  std::optional<zip::Archive::Extraction> extraction;
  std::vector<std::uint8_t> bytes;  // an inflated part's bytes; a stored one is read in the file
  std::size_t size = 0;             // the part's bytes
  std::optional<xml::Scanner> scanner;

  // Inflates up to `work` bytes; true when the bytes are all there.
  bool inflate(zip::Archive& zip, std::size_t& work) {
    if (scanner) return true;
    if (!extraction) extraction.emplace(zip.begin(*entry));
    const bool done = extraction->step(work);
    work = extraction->spent() >= work ? 0 : work - extraction->spent();
    if (!done) return false;
    const auto doc = extraction->take(bytes);
    extraction.reset();
    size = doc.size();
    scanner.emplace(std::string_view(reinterpret_cast<const char*>(doc.data()), doc.size()));
    return true;
  }
  double progress() const {
    if (!entry) return 1;
    const double packed = static_cast<double>(entry->packedSize) + 1;
    if (extraction) return 0.5 * static_cast<double>(extraction->consumed()) / packed;
    if (!scanner) return 0;
    return 0.5 + 0.5 * static_cast<double>(scanner->reached()) / (static_cast<double>(size) + 1);
  }
};

}  // namespace

struct Reading::State {
  explicit State(std::span<const std::uint8_t> file) : zip(file) {}

  enum class Phase { Book, Rels, Shared, List, Sheets, Done };
  zip::Archive zip;
  Workbook out;
  Phase phase = Phase::Book;
  Part book;  // the workbook part: inflated first, its sheets listed after the shared strings
  std::map<std::string, std::string> targets;
  struct Listed {
    std::string name, part;
  };
  std::vector<Listed> listed;
  // The sheet that read each part: a part named by more sheets is read once.
  std::map<std::string, std::size_t> readBy;
  std::size_t sheet = 0;  // the sheet being read
  Part part;
  double total = 1, doneWeight = 0, seen = 0;
  detail::SharedStrings shared;
  std::optional<detail::SheetRows> rows;  // once the shared strings are read
  Token tok;
  std::string scratch;

  void open() {
    book.entry = zip.find("xl/workbook.xml");
    if (!book.entry) throw Error("E_XLSX", "xlsx: no workbook");
    // Until the sheets are listed, every entry may be one to read.
    total = 0;
    for (const zip::Entry& e : zip.entries()) total += weightOf(&e);
  }

  static double weightOf(const zip::Entry* e) { return e ? static_cast<double>(e->packedSize) + 1 : 0; }

  // Every phase goes on where the last step left it, so no step holds more
  // than its `work` however large or however packed a part is.
  bool step(std::size_t work) {
    while (work > 0) {
      switch (phase) {
        case Phase::Book:
          if (!book.inflate(zip, work)) break;
          doneWeight += weightOf(book.entry);
          part.entry = zip.find("xl/_rels/workbook.xml.rels");
          phase = Phase::Rels;
          break;
        case Phase::Rels:
          if (part.entry && !(part.inflate(zip, work) && relationships(work))) break;
          finishPart();
          part.entry = zip.find("xl/sharedStrings.xml");
          phase = Phase::Shared;
          break;
        case Phase::Shared:
          if (part.entry && !(part.inflate(zip, work) && shared.read(*part.scanner, work, part.size, out.texts))) break;
          rows.emplace(out.texts, out.texts.size());
          finishPart();
          phase = Phase::List;
          break;
        case Phase::List:
          if (!list(work)) break;
          phase = Phase::Sheets;
          startSheet();
          break;
        case Phase::Sheets:
          if (sheet >= listed.size()) {
            phase = Phase::Done;
            break;
          }
          if (part.entry && !(part.inflate(zip, work) && rows->read(*part.scanner, work, part.size, out.sheets.back()))) break;
          finishPart();
          ++sheet;
          startSheet();
          break;
        case Phase::Done: return true;
      }
      if (phase == Phase::Done) return true;
    }
    return phase == Phase::Done;
  }

  void finishPart() {
    doneWeight += weightOf(part.entry);
    part = Part{};
  }

  // Relationships until the part ends (true) or `work` bytes are scanned.
  bool relationships(std::size_t& work) {
    xml::Scanner& s = *part.scanner;
    s.allow(work);
    const std::size_t from = s.reached();
    for (s.next(tok); tok.kind != Kind::End; s.next(tok)) {
      if (tok.kind == Kind::Open && tok.name == "Relationship") targets.emplace(attrText(tok, "Id", "relationship id"), attrText(tok, "Target", "relationship target"));
      if (s.reached() - from >= work) {
        work = 0;
        return false;
      }
    }
    work -= std::min(work, s.reached() - from);
    return true;
  }

  // The workbook's sheets until its part ends (true) or `work` bytes are
  // scanned.
  bool list(std::size_t& work) {
    xml::Scanner& s = *book.scanner;
    s.allow(work);
    const std::size_t from = s.reached();
    for (s.next(tok); tok.kind != Kind::End; s.next(tok)) {
      if (tok.kind == Kind::Open && tok.name == "workbookPr") {
        const xml::Attr* a = tok.attr("date1904");
        const std::string_view system = a ? shortOf(a->raw, scratch) : std::string_view();  // an xsd:boolean
        out.date1904 = system == "1" || system == "true";
      }
      if (tok.kind == Kind::Open && tok.name == "sheet") {
        const auto it = targets.find(attrText(tok, "id", "sheet id"));
        Listed l{attrText(tok, "name", "sheet name"), it == targets.end() ? std::string() : partOf(it->second)};
        // A target the package does not hold is refused: read as empty, an
        // import would take the sheet for one without rows.
        if (!l.part.empty() && !zip.find(l.part))
          throw Error("E_XLSX", "xlsx: missing sheet part (" + shown(it->second) + ")");
        listed.push_back(std::move(l));
      }
      if (s.reached() - from >= work) {
        work = 0;
        return false;
      }
    }
    work -= std::min(work, s.reached() - from);
    book = Part{};
    // Now the parts to read are known, each once.
    std::map<std::string, bool> counted;
    double rest = 0;
    for (const Listed& l : listed)
      if (!l.part.empty() && counted.emplace(l.part, true).second) rest += weightOf(zip.find(l.part));
    total = doneWeight + rest;
    return true;
  }

  void startSheet() {
    if (sheet >= listed.size()) return;
    SheetRead s;
    s.name = listed[sheet].name;
    part.entry = nullptr;
    rows->start();
    const std::string& name = listed[sheet].part;
    // A sheet without a relationship comes back without rows; one whose
    // part an earlier sheet read shares that sheet's rows.
    if (!name.empty()) {
      const auto [it, first] = readBy.emplace(name, sheet);
      if (first) {
        part.entry = zip.find(name);
      } else {
        s.rows = out.sheets[it->second].rows;
        s.sameAs = it->second;
      }
    }
    out.sheets.push_back(std::move(s));
  }

  double progress() {
    if (phase == Phase::Done) return 1;
    const Part& at = phase == Phase::Book ? book : part;
    const double now = total > 0 ? (doneWeight + at.progress() * weightOf(at.entry)) / total : 0;
    seen = std::max(seen, std::min(now, 0.999));
    return seen;
  }
};

Reading::Reading(std::span<const std::uint8_t> file) : s_(std::make_unique<State>(file)) { s_->open(); }
Reading::~Reading() = default;
Reading::Reading(Reading&&) noexcept = default;
Reading& Reading::operator=(Reading&&) noexcept = default;

bool Reading::step(std::size_t work) { return s_->step(work == 0 ? 1 : work); }
double Reading::progress() const { return s_->progress(); }
const Workbook& Reading::workbook() const { return s_->out; }
Workbook Reading::take() { return std::move(s_->out); }

Workbook read(std::span<const std::uint8_t> file) {
  Reading r(file);
  while (!r.step(SIZE_MAX)) {
  }
  return r.take();
}

}  // namespace bv::xlsx
