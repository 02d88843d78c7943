/*
 * Lists the packing settings to try by giving each choice its own list of values and nesting loops
 * over those lists. The cut direction, defects and holes only decide how long the lists are, so
 * the loops stay the same for every order. A configuration's unit order can also be turned back
 * into its index.
 */
#include "search/config_grid.h"

#include "search/unit_orders.h"

namespace bv::engine {

std::vector<PackConfig> configGrid(const Settings& st, bool anyDefect, bool holedSingles) {
  std::vector<SplitRule> splits;
  if (st.cutDir == "length") splits = {SplitRule::FORCE_V};
  else if (st.cutDir == "width") splits = {SplitRule::FORCE_H};
  else
    splits = {SplitRule::SLAS,  SplitRule::LLAS,    SplitRule::SAS,    SplitRule::LAS,
              SplitRule::MINAS, SplitRule::FORCE_H, SplitRule::FORCE_V};
  // A choice that does not vary keeps one entry; an empty list would leave the whole grid empty.
  const std::vector<Dir> dsplits = anyDefect ? std::vector<Dir>{Dir::V, Dir::H} : std::vector<Dir>{Dir::V};
  const std::vector<DefectPlan> plans =
      anyDefect ? std::vector<DefectPlan>{DefectPlan::Split, DefectPlan::Keep} : std::vector<DefectPlan>{DefectPlan::Split};
  const std::vector<HoleAnchor> anchors = anyDefect && holedSingles
                                              ? std::vector<HoleAnchor>{HoleAnchor::Center, HoleAnchor::Flush}
                                              : std::vector<HoleAnchor>{HoleAnchor::Center};
  const Score scores[] = {Score::BAF, Score::BSSF, Score::BLSF, Score::BL};
  std::vector<PackConfig> grid;
  // The unit order changes slowest, so each one fills a contiguous block, 4 × 7 = 28 entries in
  // the grid of 140.
  for (const char* sort : SORT_NAMES)
    for (Score sc : scores)
      for (SplitRule sr : splits)
        for (Dir ds : dsplits)
          for (DefectPlan dp : plans)
            for (HoleAnchor ha : anchors) {
              PackConfig c;
              c.sort = sort;
              c.placement = sc;
              c.splitRule = sr;
              c.defectSplit = ds;
              c.defectPlan = dp;
              c.holeAnchor = ha;
              c.kerf = st.kerf;
              c.trim = st.trim;
              c.holesFirst = st.holesFirst;
              c.pocket = st.pocket;
              grid.push_back(c);
            }
  return grid;
}

int sortIndex(const PackConfig& c) {
  for (int i = 0; i < SORT_COUNT; ++i)
    if (c.sort == SORT_NAMES[i]) return i;
  // The first name has index 0 too, so callers cannot tell the two apart.
  return 0;
}

}  // namespace bv::engine
