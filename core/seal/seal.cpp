#include "seal/seal.h"

#include <cmath>

#include "base/error.h"
#include "base/js_write.h"
#include "codec/base64.h"
#include "codec/crc32.h"
#include "codec/fnv1a.h"
#include "codec/utf8.h"

namespace bv::seal {
namespace {

constexpr char kLineFeed = '\n';

std::span<const std::uint8_t> bytesOf(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::uint32_t stepXorshift(std::uint32_t s) {
  s ^= s << 13;
  s ^= s >> 17;
  s ^= s << 5;
  return s;
}

bool printableAscii(std::string_view s) {
  if (s.empty()) return false;
  for (const char c : s)
    if (c < 0x21 || c > 0x7E) return false;
  return true;
}

// A header number equal to a computed 32-bit value (any other JSON type, or
// a different number, is not).
bool sameNumber(const Json& obj, const char* key, std::uint32_t want) {
  if (!obj.is_object()) return false;
  const auto it = obj.find(key);
  return it != obj.end() && it->is_number() && it->get<double>() == static_cast<double>(want);
}

// Line 2 as JSON, refusing nesting deeper than a header can need so a crafted
// line cannot exhaust the stack of the writers that handle it later.
bool parseHeader(std::string_view line, Json& out) {
  const auto depthGuard = [](int depth, Json::parse_event_t, Json&) {
    if (depth > kHeaderDepthLimit) throw Error("E_HEADER", "nested too deeply");
    return true;
  };
  try {
    out = Json::parse(line.begin(), line.end(), depthGuard, false);
  } catch (const Error&) {
    out = Json();
    return false;
  }
  if (out.is_discarded()) {
    out = Json();
    return false;
  }
  return true;
}

Opened failed(Opened o, const char* code, const char* stage, std::string detail = {}) {
  o.code = code;
  o.stage = stage;
  o.detail = std::move(detail);
  return o;
}

}  // namespace

Fingerprint fingerprint(std::span<const std::uint8_t> bytes) {
  Fingerprint fp;
  fp.len = static_cast<std::uint32_t>(bytes.size());
  fp.crc = codec::crc32(bytes);
  fp.f = codec::fnv1aBytes(bytes);
  std::uint32_t b = codec::kFnvPrime;
  for (std::size_t i = bytes.size(); i-- > 0;) b = codec::fnvMix(b ^ bytes[i]);
  fp.b = b;
  return fp;
}

std::vector<std::uint8_t> veil(std::span<const std::uint8_t> bytes, std::uint32_t salt) {
  std::uint32_t state = salt == 0 ? kVeilFallbackSeed : salt;
  std::vector<std::uint8_t> out(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    state = stepXorshift(state);
    out[i] = static_cast<std::uint8_t>(bytes[i] ^ (state & 0xFFu) ^ kVeilMask[i % kVeilMask.size()]);
  }
  return out;
}

std::string seal(const SealInput& in) {
  if (!printableAscii(in.magic)) throw Error("E_ARGS", "magic must be printable ASCII");
  const std::span<const std::uint8_t> plain = bytesOf(in.text);
  const Fingerprint fp = fingerprint(plain);
  const std::vector<std::uint8_t> scrambled = veil(plain, in.salt);

  Json header = Json::object();
  header["magic"] = in.magic;
  header["schema"] = in.schema;
  header["salt"] = in.salt;
  header["plain"] = Json::object();
  header["plain"]["len"] = fp.len;
  header["plain"]["crc"] = fp.crc;
  header["plain"]["f"] = fp.f;
  header["plain"]["b"] = fp.b;
  header["cipher"] = Json::object();
  header["cipher"]["len"] = static_cast<std::uint32_t>(scrambled.size());
  header["cipher"]["crc"] = codec::crc32(scrambled);
  header["written_at"] = in.writtenAt;
  header["app_version"] = in.appVersion;
  header["counts"] = in.counts;

  std::string out = in.magic;
  out += kLineFeed;
  out += jsonText(header);
  out += kLineFeed;
  out += codec::base64Encode(scrambled);
  out += kLineFeed;
  return out;
}

Opened unseal(std::string_view fileText, std::string_view magic) {
  Opened o;
  if (fileText.empty()) return failed(std::move(o), "E_EMPTY", "read");

  // Lines are split at line feeds only: a CR LF file keeps its CR on line 1
  // and so fails the magic, as it must (the payload would be intact, but a
  // file that went through a text converter is not ours to trust).
  const std::size_t end1 = fileText.find(kLineFeed);
  const std::string_view line1 = fileText.substr(0, end1);
  if (line1 != magic) return failed(std::move(o), "E_MAGIC", "magic");

  std::string_view rest = end1 == std::string_view::npos ? std::string_view() : fileText.substr(end1 + 1);
  const std::size_t end2 = rest.find(kLineFeed);
  const bool hasLine2 = end1 != std::string_view::npos;
  const std::string_view line2 = rest.substr(0, end2);
  rest = end2 == std::string_view::npos ? std::string_view() : rest.substr(end2 + 1);
  if (!hasLine2 || !parseHeader(line2, o.header)) return failed(std::move(o), "E_HEADER", "header");
  if (!o.header.is_object()) return failed(std::move(o), "E_UNEXPECTED", "unknown", "header is not an object");

  // Everything from line 3 on is the payload; wrapped lines and stray blanks
  // are joined back.
  std::string payload;
  payload.reserve(rest.size());
  for (const char c : rest)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') payload += c;
  std::vector<std::uint8_t> scrambled;
  try {
    scrambled = codec::base64Decode(payload);
  } catch (const Error&) {
    return failed(std::move(o), "E_B64", "payload");
  }

  const Json& header = o.header;
  const auto cipher = header.find("cipher");
  if (cipher != header.end() && !cipher->is_null()) {
    if (!sameNumber(*cipher, "len", static_cast<std::uint32_t>(scrambled.size())) ||
        scrambled.size() > 0xFFFFFFFFu || !sameNumber(*cipher, "crc", codec::crc32(scrambled)))
      return failed(std::move(o), "E_CIPHER_CORRUPT", "cipher");
  }

  std::uint32_t salt = 0;
  const auto saltIt = header.find("salt");
  if (saltIt != header.end() && !saltIt->is_null()) {
    const double s = saltIt->is_number() ? saltIt->get<double>() : -1;
    if (!(s >= 0 && s <= 4294967295.0) || std::floor(s) != s) return failed(std::move(o), "E_BYTE_CORRUPT", "bytes");
    salt = static_cast<std::uint32_t>(s);
  }
  const std::vector<std::uint8_t> plain = veil(scrambled, salt);
  const Fingerprint fp = fingerprint(plain);
  const auto want = header.find("plain");
  if (want == header.end() || plain.size() > 0xFFFFFFFFu || !sameNumber(*want, "len", fp.len) ||
      !sameNumber(*want, "crc", fp.crc) || !sameNumber(*want, "f", fp.f) || !sameNumber(*want, "b", fp.b))
    return failed(std::move(o), "E_BYTE_CORRUPT", "bytes");

  if (!codec::utf8Valid(plain)) return failed(std::move(o), "E_UTF8", "utf8");
  o.text.assign(plain.begin(), plain.end());
  return o;
}

}  // namespace bv::seal
