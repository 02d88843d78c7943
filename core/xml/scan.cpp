#include "xml/scan.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/error.h"
#include "base/word_scan.h"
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

// The value of a digit of a character reference, or -1.
int digitValue(char c, bool hex) {
  if (hex) return codec::hexValue(c);
  return c >= '0' && c <= '9' ? c - '0' : -1;
}

// A tag that names one attribute twice is no XML: which of the two a
// reader takes would be a guess. A few are compared pairwise, many sorted.
void refuseTwice(const std::vector<Attr>& attrs) {
  const std::size_t n = attrs.size();
  const auto twice = [] { throw Error("E_XML", "xml: duplicate attribute"); };
  if (n <= 16) {
    for (std::size_t i = 1; i < n; ++i)
      for (std::size_t k = 0; k < i; ++k)
        if (attrs[i].name == attrs[k].name) twice();
    return;
  }
  std::vector<std::string_view> names;
  names.reserve(n);
  for (const Attr& a : attrs) names.push_back(a.name);
  std::sort(names.begin(), names.end());
  if (std::adjacent_find(names.begin(), names.end()) != names.end()) twice();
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
  // A tag scanned in part has its attributes so far here.
  if (pending_ == Pending::Tag) t.attrs.swap(attrs_);
  for (;;) {
    t.kind = Kind::End;
    t.name = {};
    t.text = {};
    t.cdata = false;
    t.selfClosing = false;
    const std::size_t size = doc_.size();
    const std::size_t stop = limit_ < size ? limit_ : size;
    if (pending_ == Pending::None) {
      if (pos_ >= size) return;
      if (pos_ >= stop) {
        t.kind = Kind::More;
        return;
      }
      at_ = pos_;
      if (doc_[pos_] != '<') {
        pending_ = Pending::Text;
      } else {
        // Declarations, comments, CDATA and document types all start "<?"
        // or "<!"; a plain tag is told by its second byte alone.
        const char second = pos_ + 1 < size ? doc_[pos_ + 1] : '\0';
        const std::string_view rest = second == '?' || second == '!' ? doc_.substr(pos_) : std::string_view();
        if (rest.starts_with("<?")) {
          pending_ = Pending::Skip, close_ = "?>", at_ = pos_ + 2;
        } else if (rest.starts_with("<!--")) {
          pending_ = Pending::Skip, close_ = "-->", at_ = pos_ + 4;
        } else if (rest.starts_with("<![CDATA[")) {
          pending_ = Pending::Cdata, pos_ += 9, at_ = pos_;
        } else if (rest.starts_with("<!DOCTYPE")) {
          // No spreadsheet program writes one, and one read past by its
          // brackets could hide rows in a quoted literal.
          throw Error("E_XML", "xml: document type not allowed");
        } else if (!rest.empty()) {
          malformed();
        } else {
          pending_ = Pending::Tag, step_ = TagStep::Name, at_ = pos_ + 1;
          closing_ = at_ < size && doc_[at_] == '/';
          if (closing_) ++at_;
          mark_ = at_;
        }
      }
    }
    bool ended = false;
    switch (pending_) {
      case Pending::Text: ended = text(t, stop); break;
      case Pending::Cdata: ended = cdata(t, stop); break;
      case Pending::Tag: ended = tag(t, stop); break;
      case Pending::Skip:
        if (!skipped(stop)) break;
        continue;
      case Pending::None: break;
    }
    if (!ended) {
      // A piece of text or CDATA is `ended` too: only `More` stays.
      t.kind = Kind::More;
      if (pending_ == Pending::Tag) attrs_.swap(t.attrs);
    }
    return;
  }
}

// The pending token's scan stops at `stop`, to go on at `at`; at the end of
// the document it cannot go on.
void Scanner::pause(std::size_t at, std::size_t stop) {
  if (stop >= doc_.size()) malformed();
  if (at > at_) at_ = at;
  reach_ = stop;
}

// Text up to the next '<': whole, or the piece before the limit, cut before
// any '&' close to it so that no reference is split (a reference holds no
// '&' and is at most 12 bytes long).
bool Scanner::text(Token& t, std::size_t stop) {
  const char* const d = doc_.data();
  const std::size_t size = doc_.size();
  std::size_t end = stop;
  const void* lt = at_ < stop ? std::memchr(d + at_, '<', stop - at_) : nullptr;
  if (lt) {
    end = static_cast<std::size_t>(static_cast<const char*>(lt) - d);
  } else if (stop < size) {
    at_ = stop;
    reach_ = stop;
    const std::size_t near = stop - pos_ > 11 ? stop - 11 : pos_;
    for (std::size_t k = stop; k > near; --k)
      if (d[k - 1] == '&') {
        end = k - 1;
        break;
      }
    end = beforeReturn(end);
    return end > pos_ && give(t, end, end, false);
  }
  return give(t, end, end, true);
}

// `end` moved before a CR it follows: a line end CR LF is never split
// between pieces, which read it as one line feed.
std::size_t Scanner::beforeReturn(std::size_t end) const {
  return end > pos_ && doc_[end - 1] == '\r' ? end - 1 : end;
}

// The text from the position to `end` as the token; the scan goes on at
// `next`, past the token when it `ended`, else still in it.
bool Scanner::give(Token& t, std::size_t end, std::size_t next, bool ended) {
  t.kind = Kind::Text;
  t.text = doc_.substr(pos_, end - pos_);
  pos_ = next;
  if (ended) {
    reach_ = next;
    pending_ = Pending::None;
  }
  return true;
}

// A declaration or comment, passed over up to its `close_`.
bool Scanner::skipped(std::size_t stop) {
  const std::size_t at = doc_.substr(0, stop).find(close_, at_);
  if (at == std::string_view::npos) {
    const std::size_t back = close_.size() - 1;  // the close may begin before the limit
    pause(stop > at_ + back ? stop - back : at_, stop);
    return false;
  }
  pos_ = at + close_.size();
  reach_ = pos_;
  pending_ = Pending::None;
  return true;
}

// A CDATA section's text up to "]]>": whole, or the piece before the
// limit less the two bytes that may begin the close.
bool Scanner::cdata(Token& t, std::size_t stop) {
  const std::size_t at = doc_.substr(0, stop).find("]]>", at_);
  t.cdata = true;
  if (at == std::string_view::npos) {
    const std::size_t end = beforeReturn(stop > at_ + 2 ? stop - 2 : at_);
    pause(end, stop);
    return end > pos_ && give(t, end, end, false);
  }
  return give(t, at, at + 3, true);
}

// A start or end tag, step by step from where its scan stopped.
bool Scanner::tag(Token& t, std::size_t stop) {
  const char* const d = doc_.data();
  const std::size_t size = doc_.size();
  std::size_t i = at_;
  const auto spaces = [&] {
    while (i < stop && isSpace(d[i])) ++i;
  };
  for (;;) {
    switch (step_) {
      case TagStep::Name:
        i = nameEnd(d, i, stop, kEndsTagName);
        if (i >= stop) return pause(i, stop), false;
        if (i == mark_) malformed();
        tagName_ = doc_.substr(mark_, i - mark_);
        step_ = TagStep::Gap;
        break;
      case TagStep::Gap: {
        spaces();
        if (i >= stop) return pause(i, stop), false;
        std::size_t end = 0;
        if (d[i] == '>') {
          end = i + 1;
        } else if (d[i] == '/') {
          if (i + 1 >= size || d[i + 1] != '>' || closing_) malformed();
          t.selfClosing = true;
          end = i + 2;
        } else {
          if (closing_) malformed();
          mark_ = i;
          step_ = TagStep::AttrName;
          break;
        }
        if (t.attrs.size() > 1) refuseTwice(t.attrs);
        t.kind = closing_ ? Kind::Close : Kind::Open;
        t.name = localName(tagName_);
        pos_ = end;
        reach_ = end;
        pending_ = Pending::None;
        return true;
      }
      case TagStep::AttrName:
        i = nameEnd(d, i, stop, kEndsAttrName);
        if (i >= stop) return pause(i, stop), false;
        attrName_ = doc_.substr(mark_, i - mark_);
        step_ = TagStep::BeforeEq;
        break;
      case TagStep::BeforeEq:
        spaces();
        if (i >= stop) return pause(i, stop), false;
        if (attrName_.empty() || d[i] != '=') malformed();
        ++i;
        step_ = TagStep::AfterEq;
        break;
      case TagStep::AfterEq:
        spaces();
        if (i >= stop) return pause(i, stop), false;
        if (d[i] != '"' && d[i] != '\'') malformed();
        quote_ = d[i++];
        mark_ = i;
        step_ = TagStep::Value;
        break;
      case TagStep::Value: {
        // Values are short: a plain loop beats a call.
        while (i < stop && d[i] != quote_) ++i;
        if (i >= stop) return pause(i, stop), false;
        if (t.attrs.size() >= kMaxAttrs) throw Error("E_XML", "xml: too many attributes");
        t.attrs.push_back({attrName_, doc_.substr(mark_, i - mark_)});
        ++i;
        step_ = TagStep::Gap;
        break;
      }
    }
  }
}

std::string_view Scanner::rest() const {
  const std::size_t stop = limit_ < doc_.size() ? limit_ : doc_.size();
  if (pending_ != Pending::None || pos_ >= stop) return {};
  return doc_.substr(pos_, stop - pos_);
}

void Scanner::skip(std::size_t n) {
  pos_ += n < doc_.size() - pos_ ? n : doc_.size() - pos_;
  reach_ = pos_;
}

// Whether `doc` holds `part` at `at` (the caller checked the length).
static bool holds(std::string_view doc, std::size_t at, std::string_view part) {
  for (std::size_t k = 0; k < part.size(); ++k)
    if (doc[at + k] != part[k]) return false;
  return true;
}

bool Scanner::plainElement(std::string_view open, std::string_view close, std::string_view& text) {
  const std::string_view doc = rest();
  if (doc.size() < open.size() + close.size() || !holds(doc, 0, open)) return false;
  const std::size_t from = open.size();
  // A reference or a line end to normalise is the tokens' to read.
  const std::size_t end = findAny<'<', '&', '\r'>(doc.data(), from, doc.size());
  if (end == doc.size() || doc[end] != '<' || doc.size() - end < close.size() || !holds(doc, end, close)) return false;
  text = doc.substr(from, end - from);
  skip(end + close.size());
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
  std::string_view text = t.text;
  std::string lines;
  if (text.find('\r') != std::string_view::npos) {
    // XML reads a line end written CR LF or CR alone as LF, before any
    // reference is decoded (&#13; stays a CR).
    lines.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] != '\r') lines += text[i];
      else if (i + 1 == text.size() || text[i + 1] != '\n') lines += '\n';
    }
    text = lines;
  }
  if (t.cdata || text.find('&') == std::string_view::npos)
    out.append(text);
  else
    out += decode(text);
}

}  // namespace bv::xml
