/*
 * Draws the layouts as one DXF text whose lines alternate between group code and value. buildDxf
 * first collects the layer table and the entities through the small dxf helpers, shifting each
 * slab by a running y offset. The header is made last, because it must say whether any collected
 * line needs the Arabic code page, yet it is joined in front. Conversion from UTF-8 happens only
 * at that join, so the helpers take text as it comes.
 */
#include "export/dxf.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/js_write.h"
#include "codec/cp1256.h"
#include "codec/utf8.h"
#include "engine/holes.h"
#include "export/placed_members.h"

namespace bv::exporting {
namespace {

using engine::EPS;
using Lines = std::vector<std::string>;

std::string f4(double v) { return toFixed(v, 4); }
std::string f3(double v) { return toFixed(v, 3); }

// Items must come as code and value in turn; an odd count would shift each later pair.
void add(Lines& out, std::initializer_list<std::string> items) {
  for (const std::string& s : items) out.push_back(s);
}

// A closed polyline through the given corners, in order.
void dxfPolyline(Lines& out, const std::vector<std::pair<double, double>>& pts, const std::string& layer) {
  // The 1 under code 70 closes the shape, so the first corner is not repeated. The header's own
  // 10/20 pair is a dummy point, not a corner.
  add(out, {"0", "POLYLINE", "8", layer, "66", "1", "70", "1", "10", "0.0", "20", "0.0", "30", "0.0"});
  for (const auto& [x, y] : pts) add(out, {"0", "VERTEX", "8", layer, "10", f4(x), "20", f4(y), "30", "0.0"});
  add(out, {"0", "SEQEND", "8", layer});
}

// A line break inside a value would make the rest of it read as the next group code.
std::string oneLine(std::string s) {
  std::replace(s.begin(), s.end(), '\r', ' ');
  std::replace(s.begin(), s.end(), '\n', ' ');
  return s;
}

std::string fillN(const std::string& text, int n) {
  std::string out = text;
  const std::string key = "{n}";
  const std::string val = std::to_string(n);
  // The search goes on behind the inserted number, so each {n} is replaced once.
  for (std::size_t at = out.find(key); at != std::string::npos; at = out.find(key, at + val.size()))
    out.replace(at, key.size(), val);
  return out;
}

// What the machine cuts: an L as its true outline, so a piece nested in
// its notch is never cut through; a round piece as a circle (an oval as a
// fine polygon, release 12 having no ellipse); anything else its rectangle.
void pieceOutline(Lines& out, const PlacedMember& pm, double y) {
  const double x = pm.x, w = pm.w, h = pm.h;
  const MemberNotch n = memberNotch(pm);
  // y already includes the slab's offset, and the notch lies at the high-y end. A 120 x 80 piece
  // at (1, 1) with a 40 x 30 notch on the right steps through (121, 51), (81, 51), (81, 81).
  if (n.real()) {
    if (!n.left) {
      dxfPolyline(out, {{x, y}, {x + w, y}, {x + w, y + h - n.nh}, {x + w - n.nw, y + h - n.nh}, {x + w - n.nw, y + h},
                        {x, y + h}}, "PARTS");
    } else {
      dxfPolyline(out, {{x, y}, {x + w, y}, {x + w, y + h}, {x + n.nw, y + h}, {x + n.nw, y + h - n.nh},
                        {x, y + h - n.nh}}, "PARTS");
    }
    return;
  }
  if (pm.m && pm.m->shape == "circle" && w > EPS && h > EPS) {
    if (std::abs(w - h) <= EPS) {
      dxfCircle(out, x + w / 2, y + h / 2, w / 2, "PARTS");
      return;
    }
    constexpr int kSides = 72;
    std::vector<std::pair<double, double>> pts;
    for (int i = 0; i < kSides; ++i) {
      const double t = 2 * std::numbers::pi * i / kSides;
      // Steps of 5 degrees; the closed polyline joins the last point to the first, so i = 72 is
      // not emitted.
      pts.emplace_back(x + w / 2 + w / 2 * std::cos(t), y + h / 2 + h / 2 * std::sin(t));
    }
    dxfPolyline(out, pts, "PARTS");
    return;
  }
  dxfRect(out, x, y, w, h, "PARTS");
}

// A line in the code page the header names: a character the page lacks as
// \U+XXXX, the escape release 12 readers decode; one past U+FFFF, which that
// escape cannot name, as "?".
std::string inCodePage(std::string_view utf8) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const std::u16string units = codec::utf16Units(utf8);
  std::string out;
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t u = units[i];
    if (const auto b = codec::cp1256Byte(u)) {
      out += static_cast<char>(*b);
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      // Both halves of a pair count as one character, so U+1F600 gives a single "?"; a lone
      // surrogate gives one too.
      if (u <= 0xDBFF && i + 1 < units.size()) ++i;  // the pair's low half
      out += '?';
    } else {
      out += "\\U+";
      for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(u >> shift) & 0xF];
    }
  }
  return out;
}

bool ascii(const std::string& s) {
  // Without the cast, a byte of 0x80 and up is negative where char is signed and would pass as
  // ASCII.
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool usableOffcut(const engine::Rect& r, double minL, double minW) {
  // Compares the longer and the shorter side, so an offcut counts whichever way it lies: with
  // minimums 60 and 30, 40 x 80 passes and 100 x 20 fails.
  const double lo = std::min(r.w, r.h), hi = std::max(r.w, r.h);
  return hi >= minL - EPS && lo >= minW - EPS;
}

}  // namespace

void dxfHeader(Lines& out, bool millimetres, bool arabic) {
  add(out, {"0", "SECTION", "2", "HEADER", "9", "$ACADVER", "1", "AC1009"});
  if (arabic) add(out, {"9", "$DWGCODEPAGE", "3", "ANSI_1256"});
  add(out, {"9", "$INSUNITS", "70", millimetres ? "4" : "5", "0", "ENDSEC"});
}

void dxfLayer(Lines& out, const std::string& name, int color) {
  add(out, {"0", "LAYER", "2", name, "70", "0", "62", std::to_string(color), "6", "CONTINUOUS"});
}

void dxfRect(Lines& out, double x, double y, double w, double h, const std::string& layer) {
  dxfPolyline(out, {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}, layer);
}

// Code 72 with 1 centres the text on the second point, 11/21, so both points are given.
void dxfText(Lines& out, double x, double y, double height, const std::string& text, const std::string& layer) {
  add(out, {"0", "TEXT", "8", layer, "10", f4(x), "20", f4(y), "30", "0.0", "40", f4(height), "1", oneLine(text),
            "72", "1", "11", f4(x), "21", f4(y), "31", "0.0"});
}

void dxfCircle(Lines& out, double cx, double cy, double r, const std::string& layer) {
  add(out, {"0", "CIRCLE", "8", layer, "10", f3(cx), "20", f3(cy), "30", "0", "40", f3(r)});
}

std::string buildDxf(const std::vector<engine::Layout>& layouts, const DxfOptions& o) {
  if (layouts.empty()) return {};
  Lines out;
  // The 5 matches the dxfLayer calls below; keep the two in step when adding a layer.
  add(out, {"0", "SECTION", "2", "TABLES", "0", "TABLE", "2", "LAYER", "70", "5"});
  dxfLayer(out, "SLAB", 8);
  dxfLayer(out, "PARTS", 7);
  dxfLayer(out, "TEXT", 3);
  dxfLayer(out, "WASTE", 1);
  dxfLayer(out, "HOLES", 5);
  add(out, {"0", "ENDTAB", "0", "ENDSEC", "0", "SECTION", "2", "ENTITIES"});
  double oy = 0;
  int n = 0;
  for (const engine::Layout& L : layouts) {
    const engine::Sheet& s = L.sheet;
    ++n;
    dxfRect(out, 0, oy, s.w, s.h, "SLAB");
    // The title's height is 3% of the slab's, but at least 3: 150 gives 4.5, 80 gives 3.
    dxfText(out, 0, oy + s.h + 3, std::max(3.0, 0.03 * s.h),
            fillN(o.slabText, n) + "  " + numberText(s.w) + "x" + numberText(s.h), "TEXT");
    for (const engine::Placement& p : L.placements) {
      for (const PlacedMember& pm : placedMembers(p)) {
        pieceOutline(out, pm, pm.y + oy);
        // Each piece's holes follow its own outline, a vein block's members too.
        for (const engine::HoleRect& hr : engine::memberHoleRects(p, *pm.m)) {
          if (hr.circle) dxfCircle(out, hr.x + hr.w / 2, hr.y + oy + hr.h / 2, hr.d / 2, "HOLES");
          else dxfRect(out, hr.x, hr.y + oy, hr.w, hr.h, "HOLES");
        }
        // Both limits are strict. The label's height follows the shorter side: 50 x 30 gives 4.8.
        if (pm.w > 18 && pm.h > 8) {
          dxfText(out, pm.x + pm.w / 2, pm.y + oy + pm.h / 2, 0.16 * std::min(pm.w, pm.h),
                  toFixed(pm.w, 0) + "x" + toFixed(pm.h, 0), "TEXT");
        }
      }
    }
    for (const engine::Rect& r : L.free)
      if (usableOffcut(r, o.minL, o.minW)) dxfRect(out, r.x, r.y + oy, r.w, r.h, "WASTE");
    oy += s.h + DXF_GAP;
  }
  add(out, {"0", "ENDSEC", "0", "EOF"});
  // Only a drawing with other texts than ASCII (Arabic words) names a code page.
  const bool arabic = !std::all_of(out.begin(), out.end(), ascii);
  Lines head;
  dxfHeader(head, o.millimetres, arabic);
  std::string text;
  for (const Lines* part : {&head, &out}) {
    for (const std::string& line : *part) {
      // Newlines go only between lines, so the file ends in EOF without one. Testing text works
      // because the first line, "0", is never empty.
      if (!text.empty()) text += '\n';
      text += arabic ? inCodePage(line) : line;
    }
  }
  return text;
}

}  // namespace bv::exporting
