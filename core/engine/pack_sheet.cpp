/*
 * Packs one slab greedily. packSheet keeps a list of free rectangles and on each turn picks a
 * unit, finds the lowest-scoring spot for it, takes that spot out of the free space and records
 * the cuts, until nothing fits or the placement cap is reached. The notch of a placed L goes back
 * into the free list as a pocket, which pocketPairs can join to neighbouring rectangles for pieces
 * that fit nowhere else. Units that were not placed stay in the caller's list. The hook that may
 * rewrite the cuts is one static shared by all callers.
 */
#include "engine/pack_sheet.h"

#include <algorithm>
#include <cmath>

#include "engine/fit_tree.h"
#include "engine/free_list.h"
#include "engine/free_space.h"
#include "engine/holes.h"

namespace bv::engine {
namespace {

// Guard against a run-away loop on a slab of tiny parts.
constexpr int MAX_PLACEMENTS = 3000;
// How far a pocket's neighbour may sit beyond the blade's gap and still be
// joined to it.
constexpr double POCKET_SLACK = 1e-6;

// The EPS slack lets a piece as large as the rectangle fit despite rounding.
bool fits(const Rect& r, double w, double h) { return r.w + EPS >= w && r.h + EPS >= h; }

// A gap is at most one blade wide, and one below -EPS means the two overlap. With a kerf of 0.3,
// gaps from 0 to 0.300001 pass.
bool gapOk(double gap, double tol) { return gap >= -EPS && gap <= tol; }

// Compares exactly and in order. Two lists that differ in order count as different, which costs a
// repeated search but never skips a unit wrongly.
bool sameOrients(const std::vector<Orient>& a, const std::vector<Orient>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].w != b[i].w || a[i].h != b[i].h || a[i].rot != b[i].rot) return false;
  return true;
}

Rect placedRect(const Placement& p) { return {p.x, p.y, p.w, p.h, {}}; }

// Some defect of the slab no piece lies over yet.
bool defectLeft(const Sheet& sheet, const std::vector<Placement>& pl) {
  // A defect counts as covered as soon as one placement overlaps it, even in part. A slab without
  // defects returns false.
  for (const Rect& d : sheet.defects) {
    bool covered = false;
    for (const Placement& p : pl)
      if (ovl(placedRect(p), d)) {
        covered = true;
        break;
      }
    if (!covered) return true;
  }
  return false;
}

bool holedSingle(const Unit& u) { return u.single() && !u.members.empty() && !u.members.front().holes.empty(); }

// bestRectFor with the pocket candidates of this free list made once for
// every unit tried against it (empty unless o.pocket).
std::optional<Candidate> bestIn(const Unit& u, const std::vector<Rect>& free, const std::vector<PocketCandidate>& pockets,
                                const PackConfig& o, const std::vector<Rect>& ds) {
  // Scores compare with lower as better.
  std::optional<Candidate> best;
  // The defects guard every position, whatever the plan: under "keep" this
  // is the only thing that stops a piece landing on a flaw.
  const auto blocked = [&](const Rect& r, const Orient& ori) {
    // Tests the piece's own area at the rectangle's top-left corner, not the whole rectangle, so a
    // free rectangle with a flaw further in can still be used.
    return !ds.empty() && hitsDefect({r.x, r.y, ori.w, ori.h, {}}, ds);
  };
  for (const Orient& ori : u.orients) {
    for (const Rect& r : free) {
      if (!fits(r, ori.w, ori.h) || blocked(r, ori)) continue;
      const double s = scoreRect(r, ori.w, ori.h, o.placement);
      // A later spot must win by more than EPS, so on a tie the earlier orientation and the
      // earlier rectangle stay. This keeps the result steady against rounding noise.
      if (!best || s < best->score - EPS) best = Candidate{r, ori.rot, ori.w, ori.h, s, {}, false};
    }
  }
  if (best || !o.pocket) return best;
  // Sticking out of an L's notch is a last resort: every layout that does
  // without it stays as it was.
  for (const PocketCandidate& c : pockets) {
    for (const Orient& ori : u.orients) {
      if (!fits(c.rect, ori.w, ori.h) || blocked(c.rect, ori)) continue;
      const double s = scoreRect(c.rect, ori.w, ori.h, o.placement);
      // The parts travel with the candidate, because commit needs them to know which free
      // rectangles to carve.
      if (!best || s < best->score - EPS) best = Candidate{c.rect, ori.rot, ori.w, ori.h, s, c.parts, false};
    }
  }
  return best;
}

StageSegsFn& stageHook() {
  static StageSegsFn fn;
  return fn;
}

}  // namespace

// Lower is better in each mode. For a 40 x 50 piece in a 100 x 60 rectangle, dw is 60 and dh is
// 10: BSSF gives 10, BLSF gives 60 and the default gives the waste area, 6000 - 2000 = 4000.
double scoreRect(const Rect& r, double w, double h, Score mode) {
  const double dw = r.w - w, dh = r.h - h;
  switch (mode) {
    case Score::BSSF: return std::min(dw, dh);
    case Score::BLSF: return std::max(dw, dh);
    // The factor makes y decide first and x break ties, as long as x stays below 100000: a spot at
    // y 1 loses to one at y 0 and x 900.
    case Score::BL: return r.y * 100000 + r.x;
    default: return r.w * r.h - w * h;
  }
}

// True gives the strip under the piece the full width; false gives the strip beside it the full
// height. With 40 x 50 in 100 x 60 (dw 60, dh 10), LLAS and LAS say true, while SAS, the default
// and MINAS (60 * 50 against 40 * 10) say false.
bool splitHz(const Rect& r, double w, double h, SplitRule rule) {
  const double dw = r.w - w, dh = r.h - h;
  switch (rule) {
    case SplitRule::FORCE_H: return true;
    case SplitRule::FORCE_V: return false;
    case SplitRule::SAS: return r.w < r.h;
    case SplitRule::LAS: return r.w >= r.h;
    case SplitRule::LLAS: return dw >= dh;
    case SplitRule::MINAS: return dw * h <= w * dh;
    default: return dw < dh;
  }
}

// With 40 x 50 in 100 x 60 at the origin and a kerf of 1, a horizontal split leaves 59 x 50 at
// (41, 0) and 100 x 9 at (0, 51); a vertical one leaves 59 x 60 at (41, 0) and 40 x 9 at (0, 51).
std::vector<Rect> splitRect(const Rect& r, double w, double h, double kerf, SplitRule rule) {
  const double rw = r.w - w - kerf, th = r.h - h - kerf;
  std::vector<Rect> out;
  // Drops slivers, and also strips whose size went negative because the kerf took more than was
  // left.
  const auto keep = [&](const Rect& part) {
    if (part.w > EPS && part.h > EPS) out.push_back(part);
  };
  if (splitHz(r, w, h, rule)) {
    keep({r.x + w + kerf, r.y, rw, h, {}});
    keep({r.x, r.y + h + kerf, r.w, th, {}});
  } else {
    keep({r.x + w + kerf, r.y, rw, r.h, {}});
    keep({r.x, r.y + h + kerf, w, th, {}});
  }
  return out;
}

std::optional<Candidate> bestRectFor(const Unit& u, const std::vector<Rect>& free, const PackConfig& o,
                                     const std::vector<Rect>& ds) {
  static const std::vector<PocketCandidate> none;
  // Joining pockets is put off until the plain rectangles have failed, since it compares the free
  // rectangles with one another.
  if (auto best = bestIn(u, free, none, o, ds); best || !o.pocket) return best;
  return bestIn(u, free, pocketPairs(free, o.kerf), o, ds);
}

// Takes the candidate's area out of the free list and adds what remains. `cuts` may be null when
// the caller does not want them recorded.
void commit(FreeList& free, const std::vector<Rect>& ds, const Candidate& best, const PackConfig& o,
            std::vector<Seg>* cuts) {
  const double k = o.kerf;
  const Rect& r = best.rect;
  const double w = best.w, h = best.h;
  if (!best.parts.empty()) {
    // The piece lies across several free rectangles, so each part is replaced by what carve leaves
    // of it around the piece.
    const Rect q{r.x, r.y, w, h, {}};
    if (cuts) {
      cuts->push_back({q.x + q.w, q.y, q.x + q.w, q.y + q.h});
      cuts->push_back({q.x, q.y + q.h, q.x + q.w, q.y + q.h});
    }
    for (const Rect& part : best.parts) {
      free.eraseSame(part);
      for (const Rect& rest : carve(part, q, k, o.splitRule)) free.push(rest);
    }
  } else {
    const bool hz = splitHz(r, w, h, o.splitRule);
    if (cuts) {
      // A cut is recorded only where more than the kerf remains on that side; a piece that fills
      // the rectangle needs none there.
      const bool under = r.h - h - k > EPS, beside = r.w - w - k > EPS;
      // The order follows the split: the first cut crosses the whole rectangle and the second
      // stops at the first. It has to agree with splitRect below, which is called with the same
      // rule.
      if (hz) {
        if (under) cuts->push_back({r.x, r.y + h, r.x + r.w, r.y + h});
        if (beside) cuts->push_back({r.x + w, r.y, r.x + w, r.y + h});
      } else {
        if (beside) cuts->push_back({r.x + w, r.y, r.x + w, r.y + r.h});
        if (under) cuts->push_back({r.x, r.y + h, r.x + w, r.y + h});
      }
    }
    free.eraseSame(r);
    for (const Rect& rest : splitRect(r, w, h, k, o.splitRule)) free.push(rest);
  }
  free.prune();
  free.merge(ds);
}

void commit(std::vector<Rect>& free, const std::vector<Rect>& ds, const Candidate& best, const PackConfig& o,
            std::vector<Seg>* cuts) {
  // The caller's vector is moved out for the duration of the call and filled again by take().
  FreeList list(std::move(free));
  commit(list, ds, best, o, cuts);
  free = list.take();
}

// The usable part of a placed L's notch, at the bottom right, or at the bottom left when the piece
// is turned. A 60 x 40 piece at (10, 10) with a 20 x 15 notch and a kerf of 1 gives 19 x 14 at
// (51, 36).
std::optional<Rect> notchRect(const Placement& p, double kerf) {
  if (!p.unit || !p.unit->single() || p.unit->members.empty()) return std::nullopt;
  const Member& m = p.unit->members.front();
  // Written as !(a > EPS) so that a NaN notch size is turned away as well.
  if (!m.isL() || !(m.notchW > EPS) || !(m.notchH > EPS)) return std::nullopt;
  const double nw = p.rot ? m.notchH : m.notchW, nh = p.rot ? m.notchW : m.notchH;
  // A notch larger than its piece would put the pocket outside it.
  if (nw > p.w + EPS || nh > p.h + EPS) return std::nullopt;
  // The kerf comes off both sides, so a notch no wider than the blade yields no pocket.
  const double w = nw - kerf, h = nh - kerf;
  if (!(w > EPS) || !(h > EPS)) return std::nullopt;
  // A kerf stays free along the L's body: the notch cuts run there.
  const double y = p.y + p.h - nh + kerf;
  if (p.rot) return Rect{p.x, y, w, h, Pocket{'L'}};
  return Rect{p.x + p.w - nw + kerf, y, w, h, Pocket{'R'}};
}

// Joins each pocket with plain rectangles that lie one blade or less away: beside it on its open
// side, below it, or both at once. Pockets are not joined to each other.
std::vector<PocketCandidate> pocketPairs(const std::vector<Rect>& free, double k) {
  const double tol = k + POCKET_SLACK;
  std::vector<PocketCandidate> out;
  for (const Rect& P : free) {
    if (!P.pk) continue;
    struct Two {
      PocketCandidate c;
      // Points into `free`, which stays unchanged while this function runs.
      const Rect* R;
    };
    std::vector<Two> sides;
    for (const Rect& R : free) {
      if (R.pk) continue;
      const double y0 = std::max(P.y, R.y), y1 = std::min(P.y + P.h, R.y + R.h);
      if (y1 - y0 > EPS) {
        // An 'R' pocket opens to the right. One ending at x 70 joins a neighbour starting at 71
        // under a kerf of 1; the joined rectangle runs to the neighbour's right edge, but just as
        // high as the two share.
        if (P.pk->o == 'R' && gapOk(R.x - (P.x + P.w), tol)) {
          PocketCandidate c{{P.x, y0, R.x + R.w - P.x, y1 - y0, {}}, {P, R}};
          out.push_back(c);
          sides.push_back({c, &R});
        } else if (P.pk->o == 'L' && gapOk(P.x - (R.x + R.w), tol)) {
          PocketCandidate c{{R.x, y0, P.x + P.w - R.x, y1 - y0, {}}, {P, R}};
          out.push_back(c);
          sides.push_back({c, &R});
        }
      }
      // The join downwards takes the width both have in common and runs from the pocket's top to
      // the neighbour's bottom, whichever side the pocket opens to.
      const double x0 = std::max(P.x, R.x), x1 = std::min(P.x + P.w, R.x + R.w);
      if (x1 - x0 > EPS && gapOk(R.y - (P.y + P.h), tol))
        out.push_back({{x0, P.y, x1 - x0, R.y + R.h - P.y, {}}, {P, R}});
    }
    for (const Two& s : sides) {
      const Rect& c = s.c.rect;
      const Rect& R = *s.R;
      if (std::abs(c.y - std::max(P.y, R.y)) > EPS || c.h > P.h + EPS) continue;
      for (const Rect& B : free) {
        if (&B == &P || &B == &R || B.pk) continue;
        if (!gapOk(B.y - (P.y + P.h), tol)) continue;
        // The third rectangle must lie under the pocket's full width, or the joined area would
        // include ground that is not free.
        if (B.x > P.x + EPS || B.x + B.w < P.x + P.w - EPS) continue;
        // Either B lies under the whole joined width, or R itself runs down beside B to B's
        // bottom. If neither holds, B is passed over.
        const bool spans = B.x <= c.x + EPS && B.x + B.w >= c.x + c.w - EPS;
        const bool reaches = R.y + R.h >= B.y + B.h - EPS;
        if (!spans && !reaches) continue;
        const double bottom = spans ? B.y + B.h : std::min(B.y + B.h, R.y + R.h);
        // Added only if it reaches lower than the join of two already listed.
        if (bottom - (c.y + c.h) > EPS) out.push_back({{c.x, c.y, c.w, bottom - c.y, {}}, {P, R, B}});
      }
    }
  }
  return out;
}

// Leaves what remains of `rect` after Q and a kerf around it. With `rect` 100 x 60 at the origin,
// Q 30 x 20 at (20, 10) and a kerf of 1, there is a 100 x 9 strip above and a 19 x 50 strip to the
// left; splitRect divides the remaining 80 x 50 at (20, 10).
std::vector<Rect> carve(const Rect& rect, const Rect& Q, double k, SplitRule rule) {
  const double ix = std::max(rect.x, Q.x), iy = std::max(rect.y, Q.y);
  const double ix2 = std::min(rect.x + rect.w, Q.x + Q.w), iy2 = std::min(rect.y + rect.h, Q.y + Q.h);
  // No real overlap, so the rectangle comes back unchanged with its pocket mark.
  if (!(ix2 - ix > EPS) || !(iy2 - iy > EPS)) return {rect};
  std::vector<Rect> out;
  const double above = iy - k - rect.y;
  if (above > EPS) out.push_back({rect.x, rect.y, rect.w, above, {}});
  const double left = ix - k - rect.x;
  if (left > EPS) out.push_back({rect.x, iy, left, rect.y + rect.h - iy, {}});
  const Rect rest{ix, iy, rect.x + rect.w - ix, rect.y + rect.h - iy, {}};
  for (Rect& r : splitRect(rest, ix2 - ix, iy2 - iy, k, rule)) out.push_back(r);
  // What is left of a pocket keeps the mark, so pocketPairs still treats it as one.
  if (rect.pk)
    for (Rect& r : out) r.pk = rect.pk;
  return out;
}

// Replaces the hook for the whole process; an empty function switches it off. stageSegs returns a
// reference to the same object, so copy it first if it is to be restored later.
void setStageSegs(StageSegsFn fn) { stageHook() = std::move(fn); }
const StageSegsFn& stageSegs() { return stageHook(); }

// `ordered` is both input and output: on return it holds the units that were not placed, in their
// former order. Its order also sets the priority in which units are tried.
PackResult packSheet(const Sheet& sheet, std::vector<UnitRef>& ordered, const PackConfig& o) {
  PackResult res;
  FreeList free(initFree(sheet, o.trim, o.defectSplit, o.defectPlan, o.kerf));
  static const std::vector<Rect> none;
  // Under Keep the merge gets no defects to respect; bestIn still checks each position against the
  // slab's own list.
  const std::vector<Rect>& mergeDs = o.defectPlan == DefectPlan::Keep ? none : sheet.defects;
  // The trim cuts run the full length of the slab and come before those of the pieces.
  if (o.trim > EPS) {
    res.cuts.push_back({o.trim, 0, o.trim, sheet.h});
    res.cuts.push_back({sheet.w - o.trim, 0, sheet.w - o.trim, sheet.h});
    res.cuts.push_back({0, o.trim, sheet.w, o.trim});
    res.cuts.push_back({0, sheet.h - o.trim, sheet.w, sheet.h - o.trim});
  }
  // Placed units stay in `ordered` until the end, flagged off here and in
  // the tree; only holed singles can lie over a defect.
  FitTree tree(ordered);
  // Indexes into `ordered` are shared by this array, `holed` and the tree, so the list must not
  // shift before the loop ends.
  std::vector<char> live(ordered.size(), 1);
  std::vector<std::size_t> holed;
  if (!sheet.defects.empty())
    for (std::size_t i = 0; i < ordered.size(); ++i)
      if (holedSingle(*ordered[i])) holed.push_back(i);
  // Takes the first holed unit that can lie over a defect; units are not scored against each other
  // here.
  const auto firstOver = [&](std::size_t& at) -> std::optional<Candidate> {
    for (std::size_t i : holed)
      if (live[i])
        if (auto c = bestOverDefect(*ordered[i], sheet, res.placements, o)) {
          at = i;
          return c;
        }
    return std::nullopt;
  };
  std::vector<Orient> room;
  std::vector<PocketCandidate> pockets;
  std::vector<const std::vector<Orient>*> failed;
  bool pocketUsed = false;
  for (int n = 0; n < MAX_PLACEMENTS; ++n) {
    std::optional<Candidate> best;
    std::size_t at = 0;
    // Remembers that firstOver has already failed this turn, so the fallback further down does not
    // repeat the search.
    bool overTried = false;
    if (o.holesFirst != HolesFirst::Off && defectLeft(sheet, res.placements)) {
      overTried = true;
      best = firstOver(at);
    }
    if (!best) {
      const std::vector<Rect>& rects = free.rects();
      // Rebuilt every turn it is needed, because the last placement changed the free list.
      pockets.clear();
      if (o.pocket && std::any_of(rects.begin(), rects.end(), [](const Rect& r) { return r.pk.has_value(); }))
        pockets = pocketPairs(rects, o.kerf);
      room.clear();
      for (const Rect& r : rects) room.push_back({r.w, r.h, false});
      for (const PocketCandidate& c : pockets) room.push_back({c.rect.w, c.rect.h, false});
      // Units of one size fail alike on the same free space; try each size once.
      failed.clear();
      // The lambda fills `best` and returns whether it did, so `i` is used below only when `best`
      // is set.
      const std::size_t i = tree.first(room, [&](std::size_t i) {
        const Unit& u = *ordered[i];
        if (std::any_of(failed.begin(), failed.end(), [&](auto* f) { return sameOrients(*f, u.orients); })) return false;
        best = bestIn(u, rects, pockets, o, sheet.defects);
        if (!best) failed.push_back(&u.orients);
        return best.has_value();
      });
      if (best) at = i;
    }
    // With holesFirst off, or no uncovered defect left, laying a holed piece over a flaw is tried
    // only after the free space has failed.
    if (!best && !overTried) best = firstOver(at);
    if (!best) break;

    const Placement p{ordered[at], best->rect.x, best->rect.y, best->w, best->h, best->rot};
    if (best->overDefect) {
      // Such a piece does not sit in the corner of one free rectangle, so its area is carved from
      // the whole list and its four edges are recorded as cuts.
      carveOut(free, placedRect(p), o.kerf, o.defectSplit);
      free.merge(mergeDs);
      res.cuts.push_back({p.x + p.w, p.y, p.x + p.w, p.y + p.h});
      res.cuts.push_back({p.x, p.y + p.h, p.x + p.w, p.y + p.h});
      res.cuts.push_back({p.x, p.y, p.x, p.y + p.h});
      res.cuts.push_back({p.x, p.y, p.x + p.w, p.y});
    } else {
      commit(free, mergeDs, *best, o, &res.cuts);
      if (!best->parts.empty()) pocketUsed = true;
    }
    res.placements.push_back(p);
    if (const auto pocket = notchRect(p, o.kerf)) {
      const Member& m = p.unit->members.front();
      const double nw = p.rot ? m.notchH : m.notchW, nh = p.rot ? m.notchW : m.notchH;
      // The inner corner of the notch. For the 60 x 40 piece at (10, 10) with a 20 x 15 notch it
      // is (50, 35), one kerf of 1 short of the pocket's corner at (51, 36).
      const double top = p.y + p.h - nh, xi = p.rot ? p.x + nw : p.x + p.w - nw;
      res.cuts.push_back({xi, top, xi, p.y + p.h});
      if (p.rot) res.cuts.push_back({p.x, top, xi, top});
      else res.cuts.push_back({xi, top, p.x + p.w, top});
      // The notch cuts stand either way, but a pocket lying over a defect is not offered as free
      // space.
      if (!hitsDefect(*pocket, sheet.defects)) {
        free.push(*pocket);
        free.prune();
      }
    }
    live[at] = 0;
    tree.remove(at);
  }
  // Closes the gaps left by placed units without changing the order; the test kept != i avoids
  // moving an element onto itself.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < ordered.size(); ++i)
    if (live[i]) {
      if (kept != i) ordered[kept] = std::move(ordered[i]);
      ++kept;
    }
  ordered.resize(kept);
  res.free = free.take();
  // A piece that reached into a pocket lies across several free rectangles, so the hook, if set,
  // replaces the recorded cuts. It gets the finished layout, which is why the free list is taken
  // first.
  if (pocketUsed && stageSegs()) {
    const Layout L{sheet, res.placements, res.free, res.cuts, o};
    res.cuts = stageSegs()(L, o.kerf, o.trim);
  }
  return res;
}

}  // namespace bv::engine
