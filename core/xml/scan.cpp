#include "xml/scan.h"

#include "base/error.h"
#include "codec/utf8.h"

namespace bv::xml {
namespace {

[[noreturn]] void malformed() { throw Error("E_XML", "xml: malformed"); }

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view localName(std::string_view q) {
  const std::size_t colon = q.find(':');
  return colon == std::string_view::npos ? q : q.substr(colon + 1);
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

}  // namespace

const Attr* Token::attr(std::string_view local) const {
  for (const Attr& a : attrs)
    if (localName(a.name) == local) return &a;
  return nullptr;
}

Token Scanner::next() {
  for (;;) {
    Token t;
    if (pos_ >= doc_.size()) return t;
    if (doc_[pos_] != '<') {
      const std::size_t lt = doc_.find('<', pos_);
      const std::size_t end = lt == std::string_view::npos ? doc_.size() : lt;
      t.kind = Kind::Text;
      t.text = doc_.substr(pos_, end - pos_);
      pos_ = end;
      return t;
    }
    const std::string_view rest = doc_.substr(pos_);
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
      return t;
    }
    if (rest.starts_with("<!")) {
      pos_ = afterDoctype(doc_, pos_ + 2);
      continue;
    }
    std::size_t i = pos_ + 1;
    const bool closing = i < doc_.size() && doc_[i] == '/';
    if (closing) ++i;
    const std::size_t nameStart = i;
    while (i < doc_.size() && !isSpace(doc_[i]) && doc_[i] != '>' && doc_[i] != '/') ++i;
    if (i == nameStart || i >= doc_.size()) malformed();
    t.kind = closing ? Kind::Close : Kind::Open;
    t.name = localName(doc_.substr(nameStart, i - nameStart));
    for (;;) {
      while (i < doc_.size() && isSpace(doc_[i])) ++i;
      if (i >= doc_.size()) malformed();
      if (doc_[i] == '>') {
        ++i;
        break;
      }
      if (doc_[i] == '/') {
        if (i + 1 >= doc_.size() || doc_[i + 1] != '>' || closing) malformed();
        t.selfClosing = true;
        i += 2;
        break;
      }
      if (closing) malformed();
      const std::size_t an = i;
      while (i < doc_.size() && !isSpace(doc_[i]) && doc_[i] != '=' && doc_[i] != '>' && doc_[i] != '/') ++i;
      const std::string_view name = doc_.substr(an, i - an);
      while (i < doc_.size() && isSpace(doc_[i])) ++i;
      if (name.empty() || i >= doc_.size() || doc_[i] != '=') malformed();
      ++i;
      while (i < doc_.size() && isSpace(doc_[i])) ++i;
      if (i >= doc_.size() || (doc_[i] != '"' && doc_[i] != '\'')) malformed();
      const char quote = doc_[i++];
      const std::size_t vEnd = doc_.find(quote, i);
      if (vEnd == std::string_view::npos) malformed();
      t.attrs.push_back({name, doc_.substr(i, vEnd - i)});
      i = vEnd + 1;
    }
    pos_ = i;
    return t;
  }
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
    // &#NNN; with up to seven digits: a scalar value (no surrogates, not 0).
    std::size_t k = 2;
    std::uint32_t cp = 0;
    if (rest.starts_with("&#")) {
      while (k < rest.size() && k < 9 && rest[k] >= '0' && rest[k] <= '9') cp = cp * 10 + (rest[k++] - '0');
    }
    if (k > 2 && k < rest.size() && rest[k] == ';' && cp != 0 && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF)) {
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
  if (t.cdata)
    out.append(t.text);
  else
    out += decode(t.text);
}

}  // namespace bv::xml
