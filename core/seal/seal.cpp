#include "seal/seal.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <optional>

#include "base/error.h"
#include "base/js_write.h"
#include "codec/base64.h"
#include "codec/crc32.h"
#include "codec/fnv1a.h"
#include "codec/utf8.h"
#include "seal/keystream.h"
#include "seal/seal_parts.h"
#include "seal/seal_pass.h"

namespace bv::seal {
namespace {

constexpr char kLineFeed = '\n';

std::span<const std::uint8_t> bytesOf(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::size_t firstBlank(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i)
    if (parts::isBlank(s[i])) return i;
  return std::string_view::npos;
}

// An object member of the header holding each of `names` as a number.
bool numbersIn(const Json& header, const char* key, std::initializer_list<const char*> names) {
  const auto it = header.find(key);
  if (it == header.end() || !it->is_object()) return false;
  for (const char* name : names) {
    const auto m = it->find(name);
    if (m == it->end() || !m->is_number()) return false;
  }
  return true;
}

Opened failed(Opened o, const char* code, const char* stage, std::string detail = {}) {
  o.code = code;
  o.stage = stage;
  o.detail = std::move(detail);
  return o;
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

// The members the checks rely on: the salt to unscramble with and both
// fingerprints. A header without one of them (renamed, removed, or null)
// would have a check skipped, so it is refused as a bad header instead.
bool hasCheckedMembers(const Json& header) {
  const auto salt = header.find("salt");
  return salt != header.end() && !salt->is_null() && numbersIn(header, "plain", {"len", "crc", "f", "b"}) &&
         numbersIn(header, "cipher", {"len", "crc"});
}

}  // namespace

namespace parts {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == kLineFeed; }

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

// The header's salt, none when not a 32-bit whole number (the bytes then
// cannot be unscrambled).
std::optional<std::uint32_t> headerSalt(const Json& header) {
  const auto it = header.find("salt");
  const double s = it != header.end() && it->is_number() ? it->get<double>() : -1;
  if (!(s >= 0 && s <= 4294967295.0) || std::floor(s) != s) return std::nullopt;
  return static_cast<std::uint32_t>(s);
}

void fail(Opened& o, const char* code, const char* stage, std::string detail) {
  o = failed(std::move(o), code, stage, std::move(detail));
}

bool readHeader(Opened& o, bool hasLine2, std::string_view line2) {
  if (!hasLine2 || !parseHeader(line2, o.header)) {
    fail(o, "E_HEADER", "header");
    return false;
  }
  if (!o.header.is_object()) {
    fail(o, "E_UNEXPECTED", "unknown", "header is not an object");
    return false;
  }
  if (!hasCheckedMembers(o.header)) {
    fail(o, "E_HEADER", "header");
    return false;
  }
  return true;
}

bool bytesMatch(Opened& o, std::size_t size, const PassResult& got, bool salted) {
  const Json& header = o.header;
  const Json& cipher = *header.find("cipher");
  if (!sameNumber(cipher, "len", static_cast<std::uint32_t>(size)) || size > 0xFFFFFFFFu ||
      !sameNumber(cipher, "crc", got.cipherCrc)) {
    fail(o, "E_CIPHER_CORRUPT", "cipher");
    return false;
  }
  if (!salted) {
    fail(o, "E_BYTE_CORRUPT", "bytes");
    return false;
  }
  const Fingerprint& fp = got.plain;
  const auto want = header.find("plain");
  if (want == header.end() || size > 0xFFFFFFFFu || !sameNumber(*want, "len", fp.len) ||
      !sameNumber(*want, "crc", fp.crc) || !sameNumber(*want, "f", fp.f) || !sameNumber(*want, "b", fp.b)) {
    fail(o, "E_BYTE_CORRUPT", "bytes");
    return false;
  }
  return true;
}

}  // namespace parts

Fingerprint fingerprint(std::span<const std::uint8_t> bytes) {
  Fingerprint fp;
  const std::size_t n = bytes.size();
  fp.len = static_cast<std::uint32_t>(n);
  fp.crc = codec::crc32(bytes);
  // Both FNV runs in one pass: each waits on its own multiplications only,
  // so the two go side by side.
  std::uint32_t f = codec::kFnvOffset;
  std::uint32_t b = codec::kFnvPrime;
  const std::uint8_t* p = bytes.data();
  for (std::size_t i = 0; i < n; ++i) {
    f = codec::fnvMix(f ^ p[i]);
    b = codec::fnvMix(b ^ p[n - 1 - i]);
  }
  fp.f = f;
  fp.b = b;
  return fp;
}

void veilInPlace(std::span<std::uint8_t> bytes, std::uint32_t salt) {
  Keystream keys = Keystream::start(salt);
  std::uint8_t* p = bytes.data();
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  for (std::uint64_t w; i + 8 <= n; i += 8) {
    std::memcpy(&w, p + i, 8);
    w ^= keys.next8();
    std::memcpy(p + i, &w, 8);
  }
  for (; i < n; ++i) p[i] = static_cast<std::uint8_t>(p[i] ^ keys.next1());
}

std::vector<std::uint8_t> veil(std::span<const std::uint8_t> bytes, std::uint32_t salt) {
  std::vector<std::uint8_t> out(bytes.begin(), bytes.end());
  veilInPlace(out, salt);
  return out;
}

namespace parts {

std::string headerText(const SealInput& in, const PassResult& r) {
  Json header = Json::object();
  header["magic"] = in.magic;
  header["schema"] = in.schema;
  header["salt"] = in.salt;
  header["plain"] = Json::object();
  header["plain"]["len"] = r.plain.len;
  header["plain"]["crc"] = r.plain.crc;
  header["plain"]["f"] = r.plain.f;
  header["plain"]["b"] = r.plain.b;
  header["cipher"] = Json::object();
  header["cipher"]["len"] = r.plain.len;
  header["cipher"]["crc"] = r.cipherCrc;
  header["written_at"] = in.writtenAt;
  header["app_version"] = in.appVersion;
  header["counts"] = in.counts;
  return jsonText(header);
}

std::size_t headerRoom(const SealInput& in) {
  const auto len = static_cast<std::uint32_t>(in.text.size());
  return in.magic.size() + headerText(in, {{len, ~0u, ~0u, ~0u}, ~0u}).size() + 2;
}

std::size_t placeHeader(std::uint8_t* o, const SealInput& in, const std::string& header, std::size_t payload) {
  const std::size_t at = in.magic.size() + header.size() + 2;
  std::memcpy(o, in.magic.data(), in.magic.size());
  o[in.magic.size()] = kLineFeed;
  std::memcpy(o + in.magic.size() + 1, header.data(), header.size());
  o[at - 1] = kLineFeed;
  o[at + payload] = kLineFeed;
  return at + payload + 1;
}

}  // namespace parts

namespace {

// Writes the file into `out`, a text or a byte list. The header comes first
// but holds the checks of the payload, which are known only once it is
// written: the payload goes in after room for the longest header the
// document can have and is then moved up to its place, a copy far cheaper
// than a second pass over the bytes.
template <class Out>
void sealTo(const SealInput& in, Out& out) {
  if (!parts::printableAscii(in.magic)) throw Error("E_ARGS", "magic must be printable ASCII");
  const std::span<const std::uint8_t> plain = bytesOf(in.text);
  const std::size_t payload = (plain.size() + 2) / 3 * 4;
  const std::size_t room = parts::headerRoom(in);
  out.resize(room + payload + 1);
  auto* o = reinterpret_cast<std::uint8_t*>(out.data());
  const std::string header = parts::headerText(in, sealPass(plain, in.salt, o + room));
  std::memmove(o + in.magic.size() + header.size() + 2, o + room, payload);
  out.resize(parts::placeHeader(o, in, header, payload));
}

}  // namespace

std::string seal(const SealInput& in) {
  std::string out;
  sealTo(in, out);
  return out;
}

std::vector<std::uint8_t> sealBytes(const SealInput& in) {
  std::vector<std::uint8_t> out;
  sealTo(in, out);
  return out;
}

namespace {

Opened open(std::string_view fileText, std::string_view magic, bool asBytes) {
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
  if (!parts::readHeader(o, hasLine2, line2)) return o;

  // Everything from line 3 on is the payload; wrapped lines and stray blanks
  // are joined back. A file as written has no blank but its last line feed
  // and is read where it lies, in one go with its checks; only a refused
  // payload is read the long way, searched for blanks and, holding some,
  // joined and decoded again.
  const Json& header = o.header;
  const std::optional<std::uint32_t> salt = parts::headerSalt(header);
  const std::string_view written = !rest.empty() && rest.back() == kLineFeed ? rest.substr(0, rest.size() - 1) : rest;
  std::vector<std::uint8_t> plain;
  PassResult got;
  if (!salt || !openPass(written, *salt, plain, got)) {
    try {
      plain = codec::base64Decode(written);
    } catch (const Error&) {
      if (firstBlank(rest) == std::string_view::npos) return failed(std::move(o), "E_B64", "payload");
      std::string joined;
      joined.reserve(rest.size());
      for (const char c : rest)
        if (!parts::isBlank(c)) joined += c;
      try {
        plain = codec::base64Decode(joined);
      } catch (const Error&) {
        return failed(std::move(o), "E_B64", "payload");
      }
    }
    got.cipherCrc = codec::crc32(plain);
    if (salt) {
      veilInPlace(plain, *salt);
      got.plain = fingerprint(plain);
    }
  }

  if (!parts::bytesMatch(o, plain.size(), got, salt.has_value())) return o;

  if (!codec::utf8Valid(plain)) return failed(std::move(o), "E_UTF8", "utf8");
  if (asBytes) o.bytes = std::move(plain);
  else o.text.assign(plain.begin(), plain.end());
  return o;
}

}  // namespace

Opened unseal(std::string_view fileText, std::string_view magic) { return open(fileText, magic, false); }

Opened unsealBytes(std::string_view fileText, std::string_view magic) { return open(fileText, magic, true); }

}  // namespace bv::seal
