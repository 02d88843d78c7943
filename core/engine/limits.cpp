/*
 * Refuses out-of-range run input by throwing on the first bad number, so a normal return is the
 * only sign of acceptance. The public checks walk the records and hand each number, with a name
 * for the message, to small range helpers that differ in how they treat NaN and negative values.
 * Quantities are summed across rows and compared with the run's limits.
 */
#include "engine/limits.h"

#include <cmath>
#include <string>

#include "base/error.h"
#include "base/js_write.h"

namespace bv::engine {
namespace {

[[noreturn]] void refuse(const std::string& what) { throw Error("E_ENGINE_INPUT", what); }

std::string shown(double v) { return numberText(v); }

// A size that must be read: above 0 and within the bound (NaN fails).
void positive(double v, const std::string& what) {
  // The negated form matters: a comparison with NaN is false, so v <= 0 would let NaN through.
  if (!(v > 0) || !(v <= kMaxLength))
    refuse(what + " must be above 0 and at most " + shown(kMaxLength) + ", not " + shown(v));
}

// Not negative and within the bound; NaN passes (it reads as nothing).
void notNegative(double v, const std::string& what) {
  if (v < 0 || v > kMaxLength) refuse(what + " must be 0 to " + shown(kMaxLength) + ", not " + shown(v));
}

// Within the bound either way; NaN passes.
void bounded(double v, const std::string& what) {
  if (std::abs(v) > kMaxLength) refuse(what + " must be at most " + shown(kMaxLength) + " in size, not " + shown(v));
}

}  // namespace

void checkPieces(const std::vector<PieceDef>& pieceDefs) {
  long long copies = 0;
  for (const PieceDef& p : pieceDefs) {
    const std::string name = "piece " + p.id;
    positive(p.w, name + " length");
    positive(p.h, name + " width");
    // Only an L has its notch checked; other shapes may carry any notch values.
    if (p.shape == "L") {
      notNegative(p.notchW, name + " notch length");
      notNegative(p.notchH, name + " notch width");
    }
    for (const HoleDef& h : p.holes) {
      for (double v : {h.w, h.h, h.d, h.fromLeft, h.fromBack}) bounded(v, name + " hole");
    }
    // The 64-bit sum is tested after each row, so it stops growing once past the limit: 3000 +
    // 2001 = 5001 is refused.
    copies += p.qty;
    if (copies > kMaxUnits)
      refuse("more than " + std::to_string(kMaxUnits) + " pieces in one run");
  }
}

void checkSheets(const std::vector<SheetDef>& sheetDefs) {
  long long slabs = 0;
  for (const SheetDef& t : sheetDefs) {
    if (!t.enabled) continue;
    const std::string name = "slab type " + t.id;
    notNegative(t.w, name + " length");
    notNegative(t.h, name + " width");
    for (const DefectDef& d : t.defects) {
      for (double v : {d.r.x, d.r.y, d.r.w, d.r.h}) bounded(v, name + " defect");
    }
    // An enabled type of zero size still counts here.
    slabs += t.qty;
    if (slabs > kMaxSlabs) refuse("more than " + std::to_string(kMaxSlabs) + " slabs in one run");
  }
}

void checkSettings(const Settings& st) {
  notNegative(st.kerf, "kerf");
  notNegative(st.trim, "trim");
  bounded(st.minOffcutL, "minimum offcut length");
  bounded(st.minOffcutW, "minimum offcut width");
}

void checkRunInput(const std::vector<PieceDef>& pieceDefs, const std::vector<SheetDef>& sheetDefs,
                   const Settings& st) {
  // Settings come first, so with several bad values the message names a setting before a piece or
  // slab.
  checkSettings(st);
  checkPieces(pieceDefs);
  checkSheets(sheetDefs);
}

}  // namespace bv::engine
