// Seam operations of the sealed file: the page builds the header's values and
// checks the document; the core does every byte.
//
// Each operation has two forms. sealPack/sealOpen carry the texts inside the
// JSON arguments and reply; sealPackBytes/sealOpenBytes carry them as UTF-8
// bytes beside small JSON arguments, since a busy year's file is megabytes
// that escaping, parsing and copying through JSON would cost many times over.
// Both forms write and open the very same files.
//
// A file of a hundred megabytes is sealed or opened in slices, behind a
// handle: sealPackBegin or sealOpenBegin, sealStep until done, sealFinish
// for the same answer as the byte form's (or, kept, its bytes read in ranges
// with sealRead), sealClose to let go (after a Cancel, a refusal or a kept
// finish; closing twice is no error). The input stays in the page's hands
// and comes with every step, the same bytes each time, so the core holds no
// second copy of it.
#include <cmath>
#include <memory>
#include <optional>

#include "base/js_read.h"
#include "codec/utf8.h"
#include "seal/seal.h"
#include "seal/seal_steps.h"
#include "seam/seam.h"

namespace bv::seam {
namespace {

// A text argument where it lies in the arguments.
std::string_view textArg(const Json& args, const char* key) {
  const Json& v = arg(args, key);
  if (!v.is_string()) throw Error("E_ARGS", std::string(key) + " must be text");
  return v.get_ref<const std::string&>();
}

// The document text of a byte call, where it lies: refused unless UTF-8, so
// no file is written that could never open again.
std::string_view textBytes(std::span<const std::uint8_t> bytes) {
  if (!codec::utf8Valid(bytes)) throw Error("E_ARGS", "text must be UTF-8");
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The pack arguments, checked in one order for both forms; `text` gives the
// document text when its turn comes.
template <class Text>
seal::SealInput packInput(const Json& args, Text text) {
  const Json& s = arg(args, "salt");
  const double salt = s.is_number() ? s.get<double>() : -1;
  if (!(salt >= 0 && salt <= 4294967295.0) || std::floor(salt) != salt)
    throw Error("E_ARGS", "salt must be a whole number from 0 to 4294967295");
  seal::SealInput in;
  in.magic = textArg(args, "magic");
  in.text = text();
  in.salt = static_cast<std::uint32_t>(salt);
  in.schema = arg(args, "schema");
  in.writtenAt = textArg(args, "written_at");
  in.appVersion = textArg(args, "app_version");
  in.counts = arg(args, "counts");
  return in;
}

// The reply of an open, without the document text.
Json openReply(const seal::Opened& o) {
  Json r = Json::object();
  r["ok"] = o.ok();
  r["header"] = o.header;
  if (!o.ok()) {
    r["code"] = o.code;
    r["stage"] = o.stage;
    r["detail"] = o.detail;
  }
  return r;
}

// {magic, text, salt, schema, written_at, app_version, counts} -> the file text.
Reply opPack(const Json& args, std::span<const std::uint8_t>) {
  const seal::SealInput in = packInput(args, [&] { return textArg(args, "text"); });
  return {Json(seal::seal(in)), {}};
}

// {magic, salt, schema, written_at, app_version, counts} with the document
// text as bytes -> the file text as bytes (the value is its byte count).
Reply opPackBytes(const Json& args, std::span<const std::uint8_t> bytes) {
  const seal::SealInput in = packInput(args, [&] { return textBytes(bytes); });
  Bytes file = seal::sealBytes(in);
  const std::size_t size = file.size();
  return {Json(size), std::move(file)};
}

// {text, magic} -> {ok, text, header} or {ok: false, code, stage, header, detail}.
Reply opOpen(const Json& args, std::span<const std::uint8_t>) {
  const seal::Opened o = seal::unseal(textArg(args, "text"), textArg(args, "magic"));
  Json r = openReply(o);
  if (o.ok()) r["text"] = o.text;
  return {r, {}};
}

// The outline argument of an open: a piece size, or 0 when none is asked for.
std::size_t pieceArg(const Json& args) {
  double piece = 0;
  if (args.is_object() && args.contains("outline")) {
    const Json& p = args["outline"];
    piece = p.is_number() ? p.get<double>() : -1;
    if (!(piece >= 1 && piece <= 4294967295.0) || std::floor(piece) != piece)
      throw Error("E_ARGS", "outline must be a whole number from 1 to 4294967295");
  }
  return static_cast<std::size_t>(piece);
}

// {magic, outline?} with the file text as bytes -> {ok, header} or {ok:
// false, code, stage, header, detail}; the document text as bytes when ok.
// With `outline` (a piece size in bytes) an open also answers where the text
// may be cut into pieces of about that size (seal::outline).
Reply opOpenBytes(const Json& args, std::span<const std::uint8_t> bytes) {
  const std::string_view file(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const std::size_t piece = pieceArg(args);
  seal::Opened o = seal::unsealBytes(file, textArg(args, "magic"));
  Json r = openReply(o);
  const std::string_view text(reinterpret_cast<const char*>(o.bytes.data()), o.bytes.size());
  if (o.ok() && piece > 0) r["outline"] = seal::outline(text, piece);
  return {r, o.ok() ? std::move(o.bytes) : Bytes()};
}

// A sealing or an opening in slices, and its bytes once finished and kept.
struct Sliced {
  std::optional<seal::Packing> pack;
  std::optional<seal::Opening> open;
  bool finished = false;
  Bytes result;
};

Handles<std::unique_ptr<Sliced>>& sliced() {
  static Handles<std::unique_ptr<Sliced>> h;
  return h;
}

Sliced& slicedOf(const Json& args) {
  const Json& id = arg(args, "id");
  try {
    return *sliced().get(id);
  } catch (const Error&) {
    throw Error("E_ARGS", "no sealing or opening with id " + id.dump());
  }
}

// The pack arguments with the document text as bytes -> {id}.
Reply opPackBegin(const Json& args, std::span<const std::uint8_t> bytes) {
  // The text is checked as UTF-8 in the steps, a slice at a time.
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  auto s = std::make_unique<Sliced>();
  s->pack.emplace(packInput(args, [&] { return text; }));
  return {Json{{"id", sliced().create(std::move(s))}}, {}};
}

// {magic, outline?} with the file text as bytes -> {id}.
Reply opOpenBegin(const Json& args, std::span<const std::uint8_t> bytes) {
  const std::size_t piece = pieceArg(args);
  auto s = std::make_unique<Sliced>();
  s->open.emplace(bytes.size(), std::string(textArg(args, "magic")), piece);
  return {Json{{"id", sliced().create(std::move(s))}}, {}};
}

// {id, work} with the same bytes as begun with -> {done, progress}: about
// `work` bytes more. A refusal frees the handle.
Reply opStep(const Json& args, std::span<const std::uint8_t> bytes) {
  Sliced& s = slicedOf(args);
  if (s.finished) throw Error("E_ARGS", "already finished");
  const Json& w = args.contains("work") ? args["work"] : Json();
  const double work = w.is_number() ? w.get<double>() : 0;
  const std::size_t budget = work >= 1 && work < 1e15 ? static_cast<std::size_t>(work) : SIZE_MAX;
  bool done = false;
  try {
    done = s.pack ? s.pack->step(bytes, budget) : s.open->step(bytes, budget);
  } catch (...) {
    sliced().free(args["id"]);
    throw;
  }
  return {Json{{"done", done}, {"progress", s.pack ? s.pack->progress() : s.open->progress()}}, {}};
}

// {id, keep?} -> the answer of sealPackBytes or sealOpenBytes; the handle
// is freed. With `keep` the bytes stay behind the handle, to be read in
// ranges (sealRead) until it is closed, and an open's answer tells their
// count as `size`: a copy of a hundred megabytes out of core memory is a
// long task of its own.
Reply opFinish(const Json& args, std::span<const std::uint8_t>) {
  Sliced& s = slicedOf(args);
  if (s.finished) throw Error("E_ARGS", "already finished");
  if (!(s.pack ? s.pack->done() : s.open->done())) throw Error("E_ARGS", "not done yet");
  Reply reply;
  if (s.pack) {
    Bytes file = s.pack->take();
    const std::size_t size = file.size();
    reply = {Json(size), std::move(file)};
  } else {
    seal::Opened& o = s.open->outcome();
    reply.value = openReply(o);
    std::vector<std::uint32_t> ol = s.open->takeOutline();
    if (o.ok() && s.open->asksOutline()) reply.value["outline"] = std::move(ol);
    if (o.ok()) reply.bytes = std::move(o.bytes);
  }
  if (member(args, "keep") == Json(true)) {
    s.finished = true;
    s.result = std::move(reply.bytes);
    if (s.open && reply.value["ok"] == Json(true)) reply.value["size"] = s.result.size();
    return {std::move(reply.value), {}};
  }
  sliced().free(args["id"]);
  return reply;
}

// {id, from, to} -> bytes [from, to) of a finished and kept handle, clamped.
Reply opRead(const Json& args, std::span<const std::uint8_t>) {
  Sliced& s = slicedOf(args);
  if (!s.finished) throw Error("E_ARGS", "not finished with keep");
  const auto at = [&](const char* key) {
    const Json& v = member(args, key);
    const double d = v.is_number() ? v.get<double>() : 0;
    return d <= 0 ? std::size_t{0} : d >= static_cast<double>(s.result.size()) ? s.result.size() : static_cast<std::size_t>(d);
  };
  const std::size_t from = at("from"), to = std::max(from, at("to"));
  return {Json(nullptr), Bytes(s.result.begin() + static_cast<std::ptrdiff_t>(from), s.result.begin() + static_cast<std::ptrdiff_t>(to))};
}

// {id} -> null: whatever the handle held is freed.
Reply opClose(const Json& args, std::span<const std::uint8_t>) {
  if (args.is_object() && args.contains("id")) sliced().free(args["id"]);
  return {Json(nullptr), {}};
}

BV_SEAM_OP("sealPack", opPack);
BV_SEAM_OP("sealPackBytes", opPackBytes);
BV_SEAM_OP("sealOpen", opOpen);
BV_SEAM_OP("sealOpenBytes", opOpenBytes);
BV_SEAM_OP("sealPackBegin", opPackBegin);
BV_SEAM_OP("sealOpenBegin", opOpenBegin);
BV_SEAM_OP("sealStep", opStep);
BV_SEAM_OP("sealFinish", opFinish);
BV_SEAM_OP("sealRead", opRead);
BV_SEAM_OP("sealClose", opClose);

}  // namespace
}  // namespace bv::seam
