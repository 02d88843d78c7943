#pragma once
// One search run: slab by slab in the pool's order, the best packing of the
// configuration grid, repeated on identical slabs while the order has the
// pieces for it; at the end lightly used slabs are emptied into the others,
// pieces are pulled together in their strips, and offcuts on defective slabs
// are rebuilt clear of the defects.
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "engine/model.h"
#include "search/eliminate.h"
#include "search/optimizer.h"
#include "search/result_json.h"
#include "search/saw_link.h"
#include "search/slab_search.h"

namespace bv::engine {

class SearchRun final : public Optimizer {
 public:
  // `compact`: pull pieces together in their strips at the end.
  // `exhaustive`: pack every configuration even where an earlier packing
  // provably equals it (for checks; the result is the same).
  // `record`: write the result's record during the steps (a run inside
  // the automatic layer leaves that to the layer).
  SearchRun(const std::vector<PieceDef>& pieceDefs, const std::vector<SheetDef>& sheetDefs, const Settings& st,
            bool compact = true, bool exhaustive = false, bool record = true);

  int unitsCount() const override { return static_cast<int>(t_.units.size()); }
  int poolCount() const override { return static_cast<int>(pool_.size()); }
  int configCount() const override { return static_cast<int>(t_.grid.size()); }
  StepReport step(double ms) override;
  Result finalize() override;
  Json finalizeJson() override;

 private:
  void finish();
  // The end passes, one piece at a time, in this order.
  enum class End { Start, Eliminate, Slabs, Record, Over };
  bool nothingLeft() const { return left_ == 0 || ptr_ >= pool_.size(); }
  double progress() const;
  void finishSlab();
  UnitRef takeFirst(int repKey);
  bool endWork(bool record);
  void startEnd();

  Settings st_;
  bool compact_;
  SearchTables t_;
  std::vector<Sheet> pool_;
  std::vector<UnitRef> oversize_;
  std::vector<char> remaining_;  // per unit index
  std::size_t left_ = 0;         // units still to place
  // Units that may stand in for each other when a pattern is repeated: the
  // same typeKey and the same size (blocks of one vein group may differ).
  std::vector<int> repKey_;                   // per unit index
  std::vector<std::vector<int>> repMembers_;  // per repKey: unit indexes in list order
  std::vector<std::size_t> repCursor_;        // first possibly remaining member
  std::unordered_map<const Unit*, int> indexOf_;  // lookup only, never iterated
  std::size_t ptr_ = 0;                       // next slab of the pool
  std::vector<Layout> layouts_;
  std::unique_ptr<SlabSearch> work_;
  bool searched_ = false;  // no more packing: the end passes follow
  bool done_ = false;
  bool finalized_ = false;
  bool record_;
  // end passes
  End end_ = End::Start;
  std::optional<Elimination> elim_;
  Result res_;             // the result being finished
  std::size_t slabPos_ = 0;
  SawMemo memo_;
  std::optional<Result> final_;
  std::unique_ptr<ResultJson> json_;  // writes final_
};

}  // namespace bv::engine
