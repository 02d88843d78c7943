// Seam operations of the sealed file: the page builds the header's values and
// checks the document; the core does every byte.
#include <cmath>

#include "base/js_read.h"
#include "seal/seal.h"
#include "seam/seam.h"

namespace bv::seam {
namespace {

std::string textArg(const Json& args, const char* key) {
  const Json& v = arg(args, key);
  if (!v.is_string()) throw Error("E_ARGS", std::string(key) + " must be text");
  return v.get<std::string>();
}

// {magic, text, salt, schema, written_at, app_version, counts} -> the file text.
Reply opPack(const Json& args, std::span<const std::uint8_t>) {
  const Json& s = arg(args, "salt");
  const double salt = s.is_number() ? s.get<double>() : -1;
  if (!(salt >= 0 && salt <= 4294967295.0) || std::floor(salt) != salt)
    throw Error("E_ARGS", "salt must be a whole number from 0 to 4294967295");
  seal::SealInput in;
  in.magic = textArg(args, "magic");
  in.text = textArg(args, "text");
  in.salt = static_cast<std::uint32_t>(salt);
  in.schema = arg(args, "schema");
  in.writtenAt = textArg(args, "written_at");
  in.appVersion = textArg(args, "app_version");
  in.counts = arg(args, "counts");
  return {Json(seal::seal(in)), {}};
}

// {text, magic} -> {ok, text, header} or {ok: false, code, stage, header, detail}.
Reply opOpen(const Json& args, std::span<const std::uint8_t>) {
  const seal::Opened o = seal::unseal(textArg(args, "text"), textArg(args, "magic"));
  Json r = Json::object();
  r["ok"] = o.ok();
  r["header"] = o.header;
  if (o.ok()) {
    r["text"] = o.text;
  } else {
    r["code"] = o.code;
    r["stage"] = o.stage;
    r["detail"] = o.detail;
  }
  return {r, {}};
}

BV_SEAM_OP("sealPack", opPack);
BV_SEAM_OP("sealOpen", opOpen);

}  // namespace
}  // namespace bv::seam
