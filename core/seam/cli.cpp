// bv-call: runs one seam call natively, for tests and benchmarks that compare
// the native core with the WebAssembly one.
//   bv-call NAME [ARGS_JSON | @FILE | -] [--in FILE] [--out FILE]
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

#include "seam/seam.h"

namespace {
std::string readAll(std::istream& in) {
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: bv-call NAME [ARGS_JSON|@FILE|-] [--in FILE] [--out FILE]\n";
    return 2;
  }
  std::string args = "null", inPath, outPath;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--in" && i + 1 < argc) inPath = argv[++i];
    else if (a == "--out" && i + 1 < argc) outPath = argv[++i];
    else if (a == "-") args = readAll(std::cin);
    else if (!a.empty() && a[0] == '@') {
      std::ifstream f(a.substr(1), std::ios::binary);
      args = readAll(f);
    } else args = a;
  }
  bv::seam::Bytes in, out;
  if (!inPath.empty()) {
    std::ifstream f(inPath, std::ios::binary);
    const std::string s = readAll(f);
    in.assign(s.begin(), s.end());
  }
  std::cout << bv::seam::call(argv[1], args, in, out) << "\n";
  if (!outPath.empty()) {
    std::ofstream f(outPath, std::ios::binary);
    f.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
  }
  return 0;
}
