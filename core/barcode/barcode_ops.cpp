// Seam operations of the barcode symbols.
#include "barcode/code128.h"
#include "base/js_read.h"
#include "seam/seam.h"

namespace bv::seam {
namespace {

// -> the 107 width patterns, by symbol value.
Reply opPatterns(const Json&, std::span<const std::uint8_t>) {
  Json out = Json::array();
  for (const auto p : barcode::code128Patterns()) out.push_back(std::string(p));
  return {out, {}};
}

// {text, height, module} -> the symbol's markup, or "" for a text it cannot carry.
Reply opSvg(const Json& args, std::span<const std::uint8_t>) {
  const Json& text = arg(args, "text");
  if (!text.is_string()) throw Error("E_ARGS", "text must be text");
  return {Json(barcode::code128Svg(text.get_ref<const std::string&>(), toNumber(arg(args, "height")),
                                   toNumber(arg(args, "module")))),
          {}};
}

BV_SEAM_OP("code128Patterns", opPatterns);
BV_SEAM_OP("code128Svg", opSvg);

}  // namespace
}  // namespace bv::seam
