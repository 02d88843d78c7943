#pragma once
// The search over one slab: every configuration of the grid, the strip
// candidates on a clean slab, and the rescue pass on a defective slab near
// the end of an order; the best packing wins. The work is resumable one
// packing at a time, so a time slice runs past its end by one packing at
// most.
//
// A configuration whose packing provably equals one already made (the same
// unit sequence and the same rules the packer reads on this slab) is not
// packed again: its earlier figures are compared as if it had been, so the
// winner, its configuration and every tie are those of the full grid.
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "engine/model.h"
#include "engine/pack_sheet.h"

namespace bv::engine {

// What a search run keeps for all its slabs.
struct SearchTables {
  std::vector<UnitRef> units;                 // the run's unit list
  std::array<std::vector<int>, 5> sorted;     // unit indexes in each grid order
  std::array<std::vector<int>, 2> stripped;   // by strip depth along x, along y
  std::vector<PackConfig> grid;
  int lim = 0;                                // stage limit, 0 = none
  bool exhaustive = false;                    // pack every configuration (for checks)
};

class SlabSearch {
 public:
  // `remaining`: flag per unit index, set for the units still to place.
  SlabSearch(const Sheet& sheet, const SearchTables& t, const std::vector<char>& remaining);

  // One packing (or the end of the search). True once the search is over.
  bool work();
  bool over() const { return phase_ == Phase::Over; }

  // The winner as a layout of this slab; nullopt when no configuration
  // placed anything.
  std::optional<Layout> bestLayout();

 private:
  enum class Phase { Grid, Strips, Rescue, Over };
  struct Entry {                       // one distinct packing
    int seq = -1;                      // interned unit sequence; -1 for strip layouts
    PackConfig cfg;                    // the first configuration that made it
    double used = 0;                   // placed area, length unit²
    double bigFree = 0;                // largest free rectangle, length unit²
    std::size_t count = 0;             // placements
    std::optional<double> stages;      // computed when a comparison needs it
    std::shared_ptr<const PackResult> res;  // kept while it may be needed
  };
  using Key = std::array<int, 6>;

  int intern(std::vector<int> seq);
  Key keyOf(int seq, const PackConfig& c) const;
  int packEntry(int seq, const PackConfig& c);
  int addEntry(Entry e, PackResult res);
  const PackResult& resultOf(Entry& e);
  double stagesOf(Entry& e);
  void consider(int entry, const PackConfig& c);
  bool better(Entry& c, Entry& b);
  void release(int entry);
  std::vector<UnitRef> unitsOf(const std::vector<int>& seq) const;
  bool stepGrid();
  bool stepStrips();
  bool stepRescue();
  void startRescue();

  const Sheet& sheet_;
  const SearchTables& t_;
  const std::vector<char>& remaining_;
  bool defective_ = false;
  bool holedLeft_ = false;   // a holed single is among the units to place
  std::size_t left_ = 0;     // units to place
  Phase phase_ = Phase::Grid;
  std::size_t gridPos_ = 0;
  int stripPos_ = 0;
  std::array<int, 5> sortSeq_{};       // interned sequence of each grid order
  std::map<std::vector<int>, int> seqIds_;
  std::vector<std::vector<int>> seqs_;
  std::map<Key, int> entryIds_;
  // Stage counts by what the saw plan reads of a layout (positions, sizes,
  // turns and L notches): different orders often give the same layout.
  std::map<std::vector<double>, double> stagesByLayout_;
  std::vector<Entry> entries_;
  std::optional<int> best_;
  PackConfig bestCfg_;
  int latest_ = -1;
  // rescue pass
  std::vector<std::vector<int>> rescueBlocks_;  // per typeKey: its units' indexes in list order
  std::size_t rCfg_ = 0, rKey_ = 0, rPos_ = 0;
};

}  // namespace bv::engine
