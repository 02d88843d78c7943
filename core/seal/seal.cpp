#include "seal/seal.h"

#include <cmath>
#include <cstring>
#include <unordered_map>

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

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == kLineFeed; }

std::size_t firstBlank(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i)
    if (isBlank(s[i])) return i;
  return std::string_view::npos;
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

namespace {

// xorshift32 is linear over GF(2): a number of steps is a 32 x 32 bit
// matrix, kept as the images of the 32 one-bit states.
using Steps = std::array<std::uint32_t, 32>;

std::uint32_t applySteps(const Steps& m, std::uint32_t s) {
  std::uint32_t r = 0;
  for (std::size_t bit = 0; bit < 32; ++bit)
    if ((s >> bit) & 1u) r ^= m[bit];
  return r;
}

// The state `count` steps on from `s`, in about a thousand operations per
// bit of the count instead of one step after another.
std::uint32_t jumpXorshift(std::uint32_t s, std::size_t count) {
  Steps m{};
  for (std::size_t bit = 0; bit < 32; ++bit) m[bit] = stepXorshift(std::uint32_t{1} << bit);
  while (count > 0) {
    if (count & 1u) s = applySteps(m, s);
    Steps twice{};
    for (std::size_t bit = 0; bit < 32; ++bit) twice[bit] = applySteps(m, m[bit]);
    m = twice;
    count >>= 1;
  }
  return s;
}

// Below this many bytes the stream runs as one.
constexpr std::size_t kVeilLanesFrom = 4096;

}  // namespace

void veilInPlace(std::span<std::uint8_t> bytes, std::uint32_t salt) {
  const std::uint32_t seed = salt == 0 ? kVeilFallbackSeed : salt;
  const std::size_t n = bytes.size();
  std::uint8_t* p = bytes.data();
  std::uint32_t state = seed;
  std::size_t at = 0;
  if (n >= kVeilLanesFrom) {
    // Each step waits on the one before, so one stream runs at the speed of
    // its chain. Four quarters, each started at its own place in the stream
    // (a whole number of masks long, so all four share the mask index), go
    // side by side; the last quarter's stream then runs on over the rest.
    constexpr std::size_t kMask = kVeilMask.size();
    const std::size_t q = n / 4 / kMask * kMask;
    std::uint32_t s0 = seed, s1 = jumpXorshift(seed, q), s2 = jumpXorshift(s1, q), s3 = jumpXorshift(s2, q);
    std::uint8_t* p1 = p + q;
    std::uint8_t* p2 = p1 + q;
    std::uint8_t* p3 = p2 + q;
    std::size_t m = 0;
    for (std::size_t i = 0; i < q; ++i) {
      s0 = stepXorshift(s0);
      s1 = stepXorshift(s1);
      s2 = stepXorshift(s2);
      s3 = stepXorshift(s3);
      const std::uint32_t k = kVeilMask[m];
      p[i] = static_cast<std::uint8_t>(p[i] ^ ((s0 ^ k) & 0xFFu));
      p1[i] = static_cast<std::uint8_t>(p1[i] ^ ((s1 ^ k) & 0xFFu));
      p2[i] = static_cast<std::uint8_t>(p2[i] ^ ((s2 ^ k) & 0xFFu));
      p3[i] = static_cast<std::uint8_t>(p3[i] ^ ((s3 ^ k) & 0xFFu));
      if (++m == kMask) m = 0;
    }
    state = s3;
    at = 4 * q;
  }
  std::size_t m = at % kVeilMask.size();
  for (; at < n; ++at) {
    state = stepXorshift(state);
    p[at] = static_cast<std::uint8_t>(p[at] ^ (state & 0xFFu) ^ kVeilMask[m]);
    if (++m == kVeilMask.size()) m = 0;
  }
}

std::vector<std::uint8_t> veil(std::span<const std::uint8_t> bytes, std::uint32_t salt) {
  std::vector<std::uint8_t> out(bytes.begin(), bytes.end());
  veilInPlace(out, salt);
  return out;
}

namespace {

// Writes the file into `out`, a text or a byte list.
template <class Out>
void sealTo(const SealInput& in, Out& out) {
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

  const std::string headerText = jsonText(header);
  out.clear();
  out.reserve(in.magic.size() + headerText.size() + (scrambled.size() + 2) / 3 * 4 + 3);
  out.insert(out.end(), in.magic.begin(), in.magic.end());
  out.push_back(kLineFeed);
  out.insert(out.end(), headerText.begin(), headerText.end());
  out.push_back(kLineFeed);
  codec::base64EncodeTo(out, scrambled);
  out.push_back(kLineFeed);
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
  if (!hasLine2 || !parseHeader(line2, o.header)) return failed(std::move(o), "E_HEADER", "header");
  if (!o.header.is_object()) return failed(std::move(o), "E_UNEXPECTED", "unknown", "header is not an object");

  // Everything from line 3 on is the payload; wrapped lines and stray blanks
  // are joined back. A file as written has no blank but its last line feed
  // and is read where it lies: the decode refuses any blank, so only a
  // refused payload is searched for blanks and, holding some, joined and
  // decoded again.
  std::vector<std::uint8_t> scrambled;
  try {
    scrambled = codec::base64Decode(!rest.empty() && rest.back() == kLineFeed ? rest.substr(0, rest.size() - 1) : rest);
  } catch (const Error&) {
    if (firstBlank(rest) == std::string_view::npos) return failed(std::move(o), "E_B64", "payload");
    std::string joined;
    joined.reserve(rest.size());
    for (const char c : rest)
      if (!isBlank(c)) joined += c;
    try {
      scrambled = codec::base64Decode(joined);
    } catch (const Error&) {
      return failed(std::move(o), "E_B64", "payload");
    }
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
  std::vector<std::uint8_t> plain = std::move(scrambled);
  veilInPlace(plain, salt);
  const Fingerprint fp = fingerprint(plain);
  const auto want = header.find("plain");
  if (want == header.end() || plain.size() > 0xFFFFFFFFu || !sameNumber(*want, "len", fp.len) ||
      !sameNumber(*want, "crc", fp.crc) || !sameNumber(*want, "f", fp.f) || !sameNumber(*want, "b", fp.b))
    return failed(std::move(o), "E_BYTE_CORRUPT", "bytes");

  if (!codec::utf8Valid(plain)) return failed(std::move(o), "E_UTF8", "utf8");
  if (asBytes) o.bytes = std::move(plain);
  else o.text.assign(plain.begin(), plain.end());
  return o;
}

}  // namespace

Opened unseal(std::string_view fileText, std::string_view magic) { return open(fileText, magic, false); }

Opened unsealBytes(std::string_view fileText, std::string_view magic) { return open(fileText, magic, true); }

namespace {

bool jsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::size_t skipSpace(std::string_view t, std::size_t i) {
  while (i < t.size() && jsonSpace(t[i])) ++i;
  return i;
}

// Whether any byte of `w` is `c`.
bool holdsByte(std::uint64_t w, std::uint8_t c) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  const std::uint64_t x = w ^ (kOnes * c);
  return ((x - kOnes) & ~x & (kOnes << 7)) != 0;
}

// Just past the closing quote of the string opening at t[i], or npos.
std::size_t pastString(std::string_view t, std::size_t i) {
  const std::size_t n = t.size();
  const char* p = t.data();
  for (++i; i < n; ++i) {
    // Stored plans are long strings: runs with neither a quote nor a
    // backslash are passed eight bytes at a time.
    for (std::uint64_t w; i + 8 <= n; i += 8) {
      std::memcpy(&w, p + i, 8);
      if (holdsByte(w, '"') || holdsByte(w, '\\')) break;
    }
    if (i >= n) break;
    if (p[i] == '\\') ++i;
    else if (p[i] == '"') return i + 1;
  }
  return std::string_view::npos;
}

}  // namespace

std::vector<std::uint32_t> outline(std::string_view t, std::size_t piece) {
  const std::size_t n = t.size();
  if (n > 0xFFFFFFFFu || piece == 0) return {};
  std::size_t i = skipSpace(t, 0);
  if (i >= n || t[i] != '{') return {};
  std::vector<std::uint32_t> out;
  std::vector<std::string_view> keys, cutKeys;
  i = skipSpace(t, i + 1);
  if (i < n && t[i] == '}') return {};
  for (;;) {
    if (i >= n || t[i] != '"') return {};
    const std::size_t keyStart = i;
    i = pastString(t, i);
    if (i == std::string_view::npos) return {};
    const std::string_view key = t.substr(keyStart, i - keyStart);
    if (key.find('\\') != std::string_view::npos) return {};
    keys.push_back(key);
    i = skipSpace(t, i);
    if (i >= n || t[i] != ':') return {};
    i = skipSpace(t, i + 1);
    if (i >= n) return {};
    const bool list = t[i] == '[';
    const std::size_t inside = i + 1;
    std::size_t lastCut = inside;
    std::vector<std::uint32_t> cuts;
    // To the comma or bracket that ends the value (for a list, its closing
    // bracket), over strings and nested values.
    int depth = 0;
    std::size_t j = list ? inside : i;
    for (; j < n; ++j) {
      const char c = t[j];
      if (c == '"') {
        j = pastString(t, j);
        if (j == std::string_view::npos) return {};
        --j;
      } else if (c == '[' || c == '{') {
        ++depth;
      } else if (c == ']' || c == '}') {
        if (depth == 0) break;
        --depth;
      } else if (c == ',' && depth == 0) {
        if (!list) break;
        if (j - lastCut >= piece) {
          cuts.push_back(static_cast<std::uint32_t>(j));
          lastCut = j + 1;
        }
      }
    }
    if (j >= n) return {};
    if (list) {
      if (t[j] != ']') return {};
      if (j - inside >= piece) {
        out.push_back(static_cast<std::uint32_t>(keyStart));
        out.push_back(static_cast<std::uint32_t>(keyStart + key.size()));
        out.push_back(static_cast<std::uint32_t>(inside));
        out.push_back(static_cast<std::uint32_t>(j));
        out.push_back(static_cast<std::uint32_t>(cuts.size()));
        out.insert(out.end(), cuts.begin(), cuts.end());
        cutKeys.push_back(key);
      }
      ++j;
    }
    i = skipSpace(t, j);
    if (i >= n) return {};
    if (t[i] == '}') break;
    if (t[i] != ',') return {};
    i = skipSpace(t, i + 1);
  }
  // A cut list must be the one value of its key, or the page would fill the
  // wrong list.
  std::unordered_map<std::string_view, int> seen;
  for (const std::string_view k : keys) ++seen[k];
  for (const std::string_view k : cutKeys)
    if (seen[k] != 1) return {};
  return out;
}

}  // namespace bv::seal
