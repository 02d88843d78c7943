#pragma once
// A small pull scanner for the XML that workbooks hold (XML 1.0, UTF-8).
// It knows elements, attributes and text; it skips declarations, comments
// and processing instructions, and refuses a document type declaration
// with E_XML "xml: document type not allowed" (no spreadsheet program
// writes one), so no entity is ever defined or expanded from the file.
// Text is decoded only by `decode`: the five named entities and character
// references. Markup that does not close is refused with E_XML
// "xml: malformed", a tag of more than kMaxAttrs attributes with E_XML
// "xml: too many attributes" (a workbook's elements have a few; a tag of
// millions would hold more room than the document), and one that names an
// attribute twice with E_XML "xml: duplicate attribute".
//
// A scan may be held to a limit, so that a caller can read a long document
// a slice at a time whatever its tokens are: a token that goes on past the
// limit (a long text, tag, attribute value, comment, CDATA section,
// or processing instruction) is scanned up to it and the scan goes on
// there once the limit is raised. Text and CDATA come in pieces up to the
// limit, never splitting a reference or a line end CR LF; any other token
// comes as `More` until it ends.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bv::xml {

inline constexpr std::size_t kMaxAttrs = 4096;

struct Attr {
  std::string_view name;  // qualified name as written ("r:id")
  std::string_view raw;   // value between the quotes, not yet decoded
};

enum class Kind {
  Open,   // a start tag (also a self-closing one, see `selfClosing`)
  Close,  // an end tag
  Text,   // character data between tags (raw) or a CDATA section (literal)
  End,    // no more input
  More,   // the token goes on past the limit: nothing yet, call again after `allow`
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
  // Where the next token starts (or the rest of one given in pieces).
  std::size_t pos() const { return pos_; }
  // Bytes of the document scanned so far, also into a token not yet ended.
  std::size_t reached() const { return reach_ > pos_ ? reach_ : pos_; }
  // Lets the scan go `n` bytes past what it has reached, and no further
  // (apart from the few bytes that tell a token's kind); with no call the
  // scan goes to the end of the document.
  void allow(std::size_t n) {
    const std::size_t at = reached();
    limit_ = n < SIZE_MAX - at ? at + n : SIZE_MAX;
  }
  // The document from the position up to the limit, and a move past `n`
  // bytes of it, for a caller that reads a common form of markup itself;
  // empty while a token is scanned in part.
  std::string_view rest() const;
  void skip(std::size_t n);
  // When the document goes on with exactly `open`, then text without
  // markup, references or CR, then exactly `close`, all before the limit,
  // takes all of it and gives the text: what the tokens would give, the
  // short way (most cells and shared strings are written so). Else leaves
  // the position as it is, for the tokens.
  bool plainElement(std::string_view open, std::string_view close, std::string_view& text);

 private:
  // What the token at `pos_` is, while it is scanned in part.
  enum class Pending { None, Text, Skip, Cdata, Tag };
  // Where a tag's scan stands.
  enum class TagStep { Name, Gap, AttrName, BeforeEq, AfterEq, Value };
  bool text(Token& t, std::size_t stop);
  bool give(Token& t, std::size_t end, std::size_t next, bool ended);
  bool skipped(std::size_t stop);
  bool cdata(Token& t, std::size_t stop);
  std::size_t beforeReturn(std::size_t end) const;
  bool tag(Token& t, std::size_t stop);
  void pause(std::size_t at, std::size_t stop);

  std::string_view doc_;
  std::size_t pos_ = 0;
  std::size_t reach_ = 0;          // how far the scan of a pending token got
  std::size_t limit_ = SIZE_MAX;   // no scan past here
  Pending pending_ = Pending::None;
  std::size_t at_ = 0;             // where the pending token's scan goes on
  std::string_view close_;         // what ends a skipped token ("?>", "-->")
  TagStep step_ = TagStep::Name;
  bool closing_ = false;           // an end tag
  char quote_ = '"';               // of the attribute value being scanned
  std::size_t mark_ = 0;           // where the tag's or attribute's name or value starts
  std::string_view tagName_, attrName_;
  std::vector<Attr> attrs_;        // a pending tag's attributes so far
};

// Entity-decodes a text: &lt; &gt; &quot; &apos; &amp;, and &#NNN; (decimal)
// and &#xHHH; (hexadecimal) with the number of a Unicode scalar value;
// anything else stays as written.
std::string decode(std::string_view raw);

// Appends the text of a token to `out`: its line ends CR LF and CR read as
// LF (as XML reads them), then decoded unless it is CDATA.
void appendText(std::string& out, const Token& t);

}  // namespace bv::xml
