// Seam operations of the optimizer: the page creates one per run, steps it
// from its timer chain and finalizes it, which frees it.
#include <memory>

#include "base/js_read.h"
#include "engine/model_json.h"
#include "search/optimizer.h"
#include "seam/seam.h"

namespace bv::engine {
namespace {

seam::Handles<std::unique_ptr<Optimizer>>& optimizers() {
  static seam::Handles<std::unique_ptr<Optimizer>> h;
  return h;
}

Json stepJson(const StepReport& s) { return Json{{"done", s.done}, {"sheets", s.sheets}, {"progress", s.progress}}; }

// {pieces, sheets, st} -> {id, unitsCount, poolCount, configCount}
seam::Reply opCreate(const Json& args, std::span<const std::uint8_t>) {
  auto opt = createOptimizer(piecesFromJson(seam::arg(args, "pieces")), sheetDefsFromJson(seam::arg(args, "sheets")),
                             settingsFromJson(member(args, "st")));
  Json out{{"unitsCount", opt->unitsCount()}, {"poolCount", opt->poolCount()}, {"configCount", opt->configCount()}};
  out["id"] = optimizers().create(std::move(opt));
  return {out, {}};
}

// {id, ms} -> {done, sheets, progress}
seam::Reply opStep(const Json& args, std::span<const std::uint8_t>) {
  return {stepJson(optimizers().get(seam::arg(args, "id"))->step(toNumber(member(args, "ms")))), {}};
}

// {id} -> Result; the optimizer is freed.
seam::Reply opFinalize(const Json& args, std::span<const std::uint8_t>) {
  const Json& id = seam::arg(args, "id");
  Json r = optimizers().get(id)->finalizeJson();
  optimizers().free(id);
  return {std::move(r), {}};
}

// {id} -> true; for a run abandoned without its result.
seam::Reply opFree(const Json& args, std::span<const std::uint8_t>) {
  optimizers().free(seam::arg(args, "id"));
  return {Json(true), {}};
}

BV_SEAM_OP("optimizerCreate", opCreate);
BV_SEAM_OP("optimizerStep", opStep);
BV_SEAM_OP("optimizerFinalize", opFinalize);
BV_SEAM_OP("optimizerFree", opFree);

}  // namespace
}  // namespace bv::engine
