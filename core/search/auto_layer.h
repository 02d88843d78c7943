#pragma once
// The automatic layer: the whole search once per cut direction (with and
// without the extended pocket when the order has notched L pieces), then,
// when the best unlimited result needs many stages, again with stage limits
// 3 and 2; the best complete result for the whole order wins, since the
// densest slab-by-slab choice is not always the best for the order.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/model.h"
#include "search/optimizer.h"
#include "search/result_json.h"
#include "search/saw_link.h"
#include "search/search_run.h"

namespace bv::engine {

class AutoLayer final : public Optimizer {
 public:
  AutoLayer(const std::vector<PieceDef>& pieceDefs, const std::vector<SheetDef>& sheetDefs, const Settings& st);

  int unitsCount() const override { return unitsCount_; }
  int poolCount() const override { return poolCount_; }
  int configCount() const override { return configCount_; }
  StepReport step(double ms) override;
  Result finalize() override;
  Json finalizeJson() override;

 private:
  void finish();
  struct Run {
    std::string dir;  // cut direction
    int lim = 0;      // stage limit, 0 = none
    bool pocket = true;
    std::unique_ptr<SearchRun> opt;
    double progress = 0;             // of its last step
    bool finished = false;
    std::optional<Result> result;    // its finalize, computed once
    // choice key, computed once with the result
    std::size_t unplaced = 0, slabs = 0;
    double stageSum = 0, waste = 0, maxStages = 0;
    std::size_t counted = 0;         // slabs whose stages are in stageSum
    bool settled = false;            // the whole key is known
  };
  Run makeRun(const std::string& dir, int lim, bool pocket) const;
  bool settleWork(Run& r);
  void settle(Run& r);
  bool endWork();
  std::size_t bestOf(std::size_t count) const;
  void planExtras();

  std::vector<PieceDef> pieces_;
  std::vector<SheetDef> sheets_;
  Settings st_;
  std::vector<std::string> dirs_;
  std::vector<bool> pockets_;
  int lim0_ = 0;
  std::vector<Run> runs_;
  std::size_t baseCount_ = 0;
  std::size_t cur_ = 0;
  bool planned_ = false;
  bool done_ = false;
  int lastSheets_ = 0;
  int unitsCount_ = 0, poolCount_ = 0, configCount_ = 0;
  SawMemo memo_;  // runs often end in the same slab patterns
  bool finalized_ = false;
  // end passes on the winner: compaction slab by slab, then the record
  std::optional<Result> win_;
  std::size_t compactPos_ = 0;
  std::optional<Result> final_;
  std::unique_ptr<ResultJson> json_;  // writes final_
};

}  // namespace bv::engine
