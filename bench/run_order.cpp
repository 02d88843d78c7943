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
#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/js_write.h"
#include "engine/model_json.h"
#include "metrics/metrics.h"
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
    std::cerr << "usage: bv-bench-order ORDER.json [--slice MS] [--runs N] [--result FILE]\n";
    return 2;
  }
  double slice = 70;
  int runs = 3;
  std::string resultPath, goldenPath;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--slice" && i + 1 < argc) slice = std::stod(argv[++i]);
    else if (a == "--runs" && i + 1 < argc) runs = std::max(1, std::stoi(argv[++i]));
    else if (a == "--result" && i + 1 < argc) resultPath = argv[++i];
    else if (a == "--golden" && i + 1 < argc) goldenPath = argv[++i];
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
  for (int r = 0; r < runs; ++r) {
    const double t0 = now(), c0 = cpuNow();
    const Json made = call("optimizerCreate", createArgs);
    const std::string idArgs = jsonText(Json{{"id", made.at("id")}});
    const std::string stepArgs = jsonText(Json{{"id", made.at("id")}, {"ms", slice}});
    double most = 0, mostCpu = 0;
    steps = 0;
    for (;;) {
      const double s0 = now(), sc0 = cpuNow();
      const Json s = call("optimizerStep", stepArgs);
      most = std::max(most, now() - s0);
      mostCpu = std::max(mostCpu, cpuNow() - sc0);
      ++steps;
      if (s.at("done").get<bool>()) break;
    }
    const double f0 = now(), fc0 = cpuNow();
    resJson = call("optimizerFinalize", idArgs);
    fin.push_back(now() - f0);
    finCpu.push_back(cpuNow() - fc0);
    total.push_back(now() - t0);
    cpu.push_back(cpuNow() - c0);
    configCount = made.at("configCount");
    longest.push_back(most);
    longestCpu.push_back(mostCpu);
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
