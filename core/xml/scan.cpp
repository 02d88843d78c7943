#include "xml/scan.h"

#include <array>
#include <cstring>

#include "base/error.h"
#include "codec/hex.h"
#include "codec/utf8.h"

namespace bv::xml {
namespace {

[[noreturn]] void malformed() { throw Error("E_XML", "xml: malformed"); }

// One comparison for the bytes that are no space, nearly all of them.
bool isSpace(char c) {
  return static_cast<unsigned char>(c) <= ' ' && (c == ' ' || c == '\t' || c == '\r' || c == '\n');
}

// Bytes that end a tag's or an attribute's name: white space, '>', '/', and
// for an attribute '='. One look-up a byte.
constexpr unsigned char kEndsTagName = 1, kEndsAttrName = 2;
constexpr std::array<unsigned char, 256> kNameEnd = [] {
  std::array<unsigned char, 256> t{};
  for (const unsigned char c : {' ', '\t', '\r', '\n', '>', '/'}) t[c] = kEndsTagName | kEndsAttrName;
  t['='] = kEndsAttrName;
  return t;
}();

// The first position from `i` whose byte has `mask` in the table, or `end`.
std::size_t nameEnd(const char* d, std::size_t i, std::size_t end, unsigned char mask) {
  while (i < end && !(kNameEnd[static_cast<unsigned char>(d[i])] & mask)) ++i;
  return i;
}

std::string_view localName(std::string_view q) {
  for (std::size_t i = 0; i < q.size(); ++i)
    if (q[i] == ':') return q.substr(i + 1);
  return q;
}

// The position after `close`, searched from `from`; malformed when absent.
std::size_t after(std::string_view doc, std::size_t from, std::string_view close) {
  const std::size_t at = doc.find(close, from);
  if (at == std::string_view::npos) malformed();
  return at + close.size();
}

// The end of a document type declaration: its internal subset in brackets
// may hold '>' characters, and is skipped whole.
std::size_t afterDoctype(std::string_view doc, std::size_t from) {
  int depth = 0;
  for (std::size_t i = from; i < doc.size(); ++i) {
    const char c = doc[i];
    if (c == '[') ++depth;
    if (c == ']') --depth;
    if (c == '>' && depth <= 0) return i + 1;
  }
  malformed();
}

// The value of a digit of a character reference, or -1.
int digitValue(char c, bool hex) {
  if (hex) return codec::hexValue(c);
  return c >= '0' && c <= '9' ? c - '0' : -1;
}

}  // namespace

const Attr* Token::attr(std::string_view local) const {
  for (const Attr& a : attrs)
    if (localName(a.name) == local) return &a;
  return nullptr;
}

Token Scanner::next() {
  Token t;
  next(t);
  return t;
}

void Scanner::next(Token& t) {
  t.attrs.clear();
  for (;;) {
    t.kind = Kind::End;
    t.name = {};
    t.text = {};
    t.cdata = false;
    t.selfClosing = false;
    if (pos_ >= doc_.size()) return;
    if (doc_[pos_] != '<') {
      const std::size_t lt = doc_.find('<', pos_);
      const std::size_t end = lt == std::string_view::npos ? doc_.size() : lt;
      t.kind = Kind::Text;
      t.text = doc_.substr(pos_, end - pos_);
      pos_ = end;
      return;
    }
    // Declarations, comments, CDATA and document types all start "<?" or
    // "<!"; a plain tag is told by its second byte alone.
    const char second = pos_ + 1 < doc_.size() ? doc_[pos_ + 1] : '\0';
    const std::string_view rest = second == '?' || second == '!' ? doc_.substr(pos_) : std::string_view();
    if (rest.starts_with("<?")) {
      pos_ = after(doc_, pos_ + 2, "?>");
      continue;
    }
    if (rest.starts_with("<!--")) {
      pos_ = after(doc_, pos_ + 4, "-->");
      continue;
    }
    if (rest.starts_with("<![CDATA[")) {
      const std::size_t start = pos_ + 9;
      pos_ = after(doc_, start, "]]>");
      t.kind = Kind::Text;
      t.cdata = true;
      t.text = doc_.substr(start, pos_ - 3 - start);
      return;
    }
    if (rest.starts_with("<!")) {
      pos_ = afterDoctype(doc_, pos_ + 2);
      continue;
    }
    const char* const d = doc_.data();
    const std::size_t size = doc_.size();
    std::size_t i = pos_ + 1;
    const bool closing = i < size && d[i] == '/';
    if (closing) ++i;
    const std::size_t nameStart = i;
    i = nameEnd(d, i, size, kEndsTagName);
    if (i == nameStart || i >= size) malformed();
    t.kind = closing ? Kind::Close : Kind::Open;
    t.name = localName(doc_.substr(nameStart, i - nameStart));
    for (;;) {
      while (i < size && isSpace(d[i])) ++i;
      if (i >= size) malformed();
      if (d[i] == '>') {
        ++i;
        break;
      }
      if (d[i] == '/') {
        if (i + 1 >= size || d[i + 1] != '>' || closing) malformed();
        t.selfClosing = true;
        i += 2;
        break;
      }
      if (closing) malformed();
      const std::size_t an = i;
      i = nameEnd(d, i, size, kEndsAttrName);
      const std::string_view name = doc_.substr(an, i - an);
      while (i < size && isSpace(d[i])) ++i;
      if (name.empty() || i >= size || d[i] != '=') malformed();
      ++i;
      while (i < size && isSpace(d[i])) ++i;
      if (i >= size || (d[i] != '"' && d[i] != '\'')) malformed();
      const char quote = d[i++];
      std::size_t vEnd = i;  // values are short: a plain loop beats a call
      while (vEnd < size && d[vEnd] != quote) ++vEnd;
      if (vEnd >= size) malformed();
      t.attrs.push_back({name, doc_.substr(i, vEnd - i)});
      i = vEnd + 1;
    }
    pos_ = i;
    return;
  }
}

// Whether `doc` holds `part` at `at` (the caller checked the length).
static bool holds(std::string_view doc, std::size_t at, std::string_view part) {
  for (std::size_t k = 0; k < part.size(); ++k)
    if (doc[at + k] != part[k]) return false;
  return true;
}

bool Scanner::plainElement(std::string_view open, std::string_view close, std::string_view& text) {
  if (doc_.size() - pos_ < open.size() + close.size() || !holds(doc_, pos_, open)) return false;
  const std::size_t from = pos_ + open.size();
  std::size_t end = from;
  while (end < doc_.size() && doc_[end] != '<') {
    if (doc_[end] == '&') return false;
    ++end;
  }
  if (doc_.size() - end < close.size() || !holds(doc_, end, close)) return false;
  text = doc_.substr(from, end - from);
  pos_ = end + close.size();
  return true;
}

std::string decode(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  std::size_t i = 0;
  while (i < raw.size()) {
    const std::size_t amp = raw.find('&', i);
    if (amp == std::string_view::npos) {
      out.append(raw.substr(i));
      break;
    }
    out.append(raw.substr(i, amp - i));
    const std::string_view rest = raw.substr(amp);
    static constexpr std::pair<std::string_view, char> kNamed[] = {
        {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}, {"&amp;", '&'}};
    bool done = false;
    for (const auto& [name, ch] : kNamed) {
      if (rest.starts_with(name)) {
        out += ch;
        i = amp + name.size();
        done = true;
        break;
      }
    }
    if (done) continue;
    // &#NNN; with up to seven decimal digits or &#xHHH; with up to eight
    // hexadecimal ones: a scalar value (no surrogates, not 0).
    const bool hex = rest.starts_with("&#x");
    const std::size_t first = hex ? 3 : 2, most = hex ? 11 : 9;
    std::size_t k = first;
    std::uint32_t cp = 0;
    if (rest.starts_with("&#")) {
      for (; k < rest.size() && k < most; ++k) {
        const int digit = digitValue(rest[k], hex);
        if (digit < 0) break;
        cp = cp * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
      }
    }
    if (k > first && k < rest.size() && rest[k] == ';' && cp != 0 && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF)) {
      codec::appendUtf8(out, cp);
      i = amp + k + 1;
    } else {
      out += '&';
      i = amp + 1;
    }
  }
  return out;
}

void appendText(std::string& out, const Token& t) {
  if (t.cdata || t.text.find('&') == std::string_view::npos)
    out.append(t.text);
  else
    out += decode(t.text);
}

}  // namespace bv::xml
