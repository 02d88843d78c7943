// bv-bench-order: runs one shop order through the optimizer the way the page
// does (step(slice) until done, then finalize) and prints one JSON line:
//   {name, pieces, slabs, unplaced, waste, ms, cpuMs, maxStepMs, maxStepCpuMs, finalizeMs, finalizeCpuMs,
//    steps, runs, golden}
// Times are the median over --runs runs (default 3), each call going
// through the JSON seam like the page's; cpuMs is the process's own time,
// steadier than the wall clock on a busy machine.
//   bv-bench-order ORDER.json [--slice 70] [--runs N] [--result FILE] [--golden FILE]
// --result writes the result record as the page receives it, so the native
// and the WebAssembly results can be compared byte for byte. --golden
// compares the configuration count and the result with a pinned file
// ("same" or "differs"), or writes it when there is none ("written").
// --engine drives the optimizer directly, below the seam and its input
// bounds: orders past the bounds (one type in a quantity of 50,000) show
// what one packing of one slab costs with that many units left.
#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/js_write.h"
#include "engine/model_json.h"
#include "metrics/metrics.h"
#include "search/auto_layer.h"
#include "search/optimizer.h"
#include "search/search_run.h"
#include "seam/seam.h"

using namespace bv;
using namespace bv::engine;

namespace {

double now() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double cpuNow() { return 1000.0 * static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: bv-bench-order ORDER.json [--slice MS] [--runs N] [--result FILE] [--golden FILE] [--engine]\n";
    return 2;
  }
  double slice = 70;
  int runs = 3;
  std::string resultPath, goldenPath;
  bool engine = false;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--slice" && i + 1 < argc) slice = std::stod(argv[++i]);
    else if (a == "--runs" && i + 1 < argc) runs = std::max(1, std::stoi(argv[++i]));
    else if (a == "--result" && i + 1 < argc) resultPath = argv[++i];
    else if (a == "--golden" && i + 1 < argc) goldenPath = argv[++i];
    else if (a == "--engine") engine = true;
  }
  std::ifstream f(argv[1], std::ios::binary);
  const Json order = Json::parse(std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()));
  const auto pieces = piecesFromJson(order.at("pieces"));
  // Through the seam, as the page calls it, so both builds do the same work.
  const std::string createArgs =
      jsonText(Json{{"pieces", order.at("pieces")}, {"sheets", order.at("sheets")}, {"st", order.at("settings")}});
  auto call = [](const char* name, const std::string& a) {
    seam::Bytes out;
    const Json reply = Json::parse(seam::call(name, a, {}, out));
    if (!reply.at("ok").get<bool>()) throw std::runtime_error(reply.dump());
    return reply.at("value");
  };
  std::vector<double> total, cpu, longest, longestCpu, fin, finCpu;
  Json resJson, configCount;
  int steps = 0;
  // One run, timed: create, step(slice) until done, finalize.
  struct Run {
    double total = 0, cpu = 0, most = 0, mostCpu = 0, fin = 0, finCpu = 0;
    int steps = 0;
    Json configCount, result;
  };
  auto seamRun = [&] {
    Run run;
    const double t0 = now(), c0 = cpuNow();
    const Json made = call("optimizerCreate", createArgs);
    const std::string idArgs = jsonText(Json{{"id", made.at("id")}});
    const std::string stepArgs = jsonText(Json{{"id", made.at("id")}, {"ms", slice}});
    for (;;) {
      const double s0 = now(), sc0 = cpuNow();
      const Json s = call("optimizerStep", stepArgs);
      run.most = std::max(run.most, now() - s0);
      run.mostCpu = std::max(run.mostCpu, cpuNow() - sc0);
      ++run.steps;
      if (s.at("done").get<bool>()) break;
    }
    // The reply is read after the clock stops: the page reads it with
    // the browser's own JSON reader, far quicker than this one.
    const double f0 = now(), fc0 = cpuNow();
    seam::Bytes none;
    const std::string reply = seam::call("optimizerFinalize", idArgs, {}, none);
    run.fin = now() - f0;
    run.finCpu = cpuNow() - fc0;
    run.total = now() - t0;
    run.cpu = cpuNow() - c0;
    const Json parsed = Json::parse(reply);
    if (!parsed.at("ok").get<bool>()) throw std::runtime_error(reply);
    run.result = parsed.at("value");
    run.configCount = made.at("configCount");
    return run;
  };
  // The same without the seam and its bounds; the record is written out
  // inside finalize's time, as the seam's reply is.
  const auto sheetDefs = sheetDefsFromJson(order.at("sheets"));
  const Settings st = settingsFromJson(order.at("settings"));
  auto engineRun = [&] {
    Run run;
    const double t0 = now(), c0 = cpuNow();
    std::unique_ptr<Optimizer> opt;
    if (autoDirection(st) || hasPocketL(pieces)) opt = std::make_unique<AutoLayer>(pieces, sheetDefs, st);
    else opt = std::make_unique<SearchRun>(pieces, sheetDefs, st, true);
    for (;;) {
      const double s0 = now(), sc0 = cpuNow();
      const StepReport s = opt->step(slice);
      run.most = std::max(run.most, now() - s0);
      run.mostCpu = std::max(run.mostCpu, cpuNow() - sc0);
      ++run.steps;
      if (s.done) break;
    }
    const double f0 = now(), fc0 = cpuNow();
    const std::string text = jsonText(opt->finalizeJson());
    run.fin = now() - f0;
    run.finCpu = cpuNow() - fc0;
    run.total = now() - t0;
    run.cpu = cpuNow() - c0;
    run.result = Json::parse(text);
    run.configCount = opt->configCount();
    return run;
  };
  for (int r = 0; r < runs; ++r) {
    Run run = engine ? engineRun() : seamRun();
    total.push_back(run.total);
    cpu.push_back(run.cpu);
    longest.push_back(run.most);
    longestCpu.push_back(run.mostCpu);
    fin.push_back(run.fin);
    finCpu.push_back(run.finCpu);
    steps = run.steps;
    configCount = run.configCount;
    resJson = std::move(run.result);
  }
  const Result res = resultFromJson(resJson);
  const metrics::Metrics m = metrics::metricsOf(res, settingsFromJson(order.at("settings")));
  std::size_t count = 0;
  for (const PieceDef& p : pieces) count += static_cast<std::size_t>(p.qty);
  Json out{{"name", order.value("name", std::string(argv[1]))},
           {"pieces", count},
           {"slabs", res.layouts.size()},
           {"unplaced", res.unplaced.size() + res.oversize.size()},
           {"waste", m.wasteRatio},
           {"ms", median(total)},
           {"cpuMs", median(cpu)},
           {"maxStepMs", median(longest)},
           {"maxStepCpuMs", median(longestCpu)},
           {"finalizeMs", median(fin)},
           {"finalizeCpuMs", median(finCpu)},
           {"steps", steps},
           {"runs", runs}};
  if (!goldenPath.empty()) {
    const std::string text = jsonText(Json{{"configCount", configCount}, {"result", resJson}});
    if (std::filesystem::exists(goldenPath)) {
      std::ifstream g(goldenPath, std::ios::binary);
      std::string want(std::istreambuf_iterator<char>(g), {});
      while (!want.empty() && want.back() == '\n') want.pop_back();
      out["golden"] = want == text ? "same" : "differs";
    } else {
      std::ofstream(goldenPath, std::ios::binary) << text << "\n";
      out["golden"] = "written";
    }
  }
  std::cout << jsonText(out) << "\n";
  if (!resultPath.empty()) std::ofstream(resultPath, std::ios::binary) << jsonText(resJson);
  return 0;
}
