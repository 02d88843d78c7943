#pragma once
// A small pull scanner for the XML that workbooks hold (XML 1.0, UTF-8).
// It knows elements, attributes and text; it skips declarations, comments,
// processing instructions and any document type declaration without reading
// it, so no entity is ever defined or expanded from the file. Text is
// decoded only by `decode`: the five named entities and character
// references. Markup that does not close is refused with E_XML
// "xml: malformed".
#include <string>
#include <string_view>
#include <vector>

namespace bv::xml {

struct Attr {
  std::string_view name;  // qualified name as written ("r:id")
  std::string_view raw;   // value between the quotes, not yet decoded
};

enum class Kind {
  Open,   // a start tag (also a self-closing one, see `selfClosing`)
  Close,  // an end tag
  Text,   // character data between tags (raw) or a CDATA section (literal)
  End,    // no more input
};

struct Token {
  Kind kind = Kind::End;
  std::string_view name;  // local name, without any prefix, for Open and Close
  std::string_view text;  // for Text
  bool cdata = false;     // Text taken literally, not to be decoded
  bool selfClosing = false;
  std::vector<Attr> attrs;

  // The attribute with this local name, or null.
  const Attr* attr(std::string_view local) const;
};

class Scanner {
 public:
  explicit Scanner(std::string_view doc) : doc_(doc) {}
  Token next();
  // The same into `t`, whose attribute list keeps its room from token to
  // token (no allocation per tag in long runs of rows and cells).
  void next(Token& t);
  // Bytes of the document scanned so far.
  std::size_t pos() const { return pos_; }
  // The document from the position on, and a move past `n` bytes of it,
  // for a caller that reads a common form of markup itself.
  std::string_view rest() const { return doc_.substr(pos_); }
  void skip(std::size_t n) { pos_ += n < doc_.size() - pos_ ? n : doc_.size() - pos_; }
  // When the document goes on with exactly `open`, then text without
  // markup or entities, then exactly `close`, takes all of it and gives the
  // text: what the tokens would give, the short way (most cells and shared
  // strings are written so). Else leaves the position as it is.
  bool plainElement(std::string_view open, std::string_view close, std::string_view& text);

 private:
  std::string_view doc_;
  std::size_t pos_ = 0;
};

// Entity-decodes a text: &lt; &gt; &quot; &apos; &amp;, and &#NNN; (decimal)
// and &#xHHH; (hexadecimal) with the number of a Unicode scalar value;
// anything else stays as written.
std::string decode(std::string_view raw);

// Appends the text of a token to `out`, decoded unless it is CDATA.
void appendText(std::string& out, const Token& t);

}  // namespace bv::xml
