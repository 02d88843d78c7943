#include "xml/scan.h"

#include <gtest/gtest.h>

#include "base/error.h"

namespace bv::xml {
namespace {

// Every token as one line: "<name a=raw", "</name", "#text", "![cdata";
// with a `window`, scanned that many bytes at a time.
std::string trace(std::string_view doc, std::size_t window = 0) {
  std::string out;
  Scanner s(doc);
  for (Token t;;) {
    if (window) s.allow(window);
    s.next(t);
    if (t.kind == Kind::End) break;
    if (t.kind == Kind::More) continue;
    if (t.kind == Kind::Open) {
      out += "<" + std::string(t.name);
      for (const Attr& a : t.attrs) out += " " + std::string(a.name) + "=" + std::string(a.raw);
      if (t.selfClosing) out += "/";
    } else if (t.kind == Kind::Close) {
      out += "</" + std::string(t.name);
    } else {
      out += (t.cdata ? "!" : "#") + std::string(t.text);
    }
    out += "|";
  }
  return out;
}

TEST(XmlScan, ElementsAttributesAndText) {
  EXPECT_EQ("<worksheet xmlns=u|<row r=1 spans='1:2'|<c r=A1 t=s/|<v|#7|</v|</row|</worksheet|",
            trace("<?xml version=\"1.0\"?><x:worksheet xmlns=\"u\"><row r=\"1\" spans = \"'1:2'\">"
                  "<!-- note --><c r='A1' t=\"s\"/><v>7</v></row></x:worksheet>"));
  EXPECT_EQ("<t|!a<b&amp;|</t|", trace("<t><![CDATA[a<b&amp;]]></t>"));
  Scanner s("<x:sheet r:id=\"rId3\" sheetId=\"1\"/>");
  const Token t = s.next();
  ASSERT_NE(nullptr, t.attr("id"));
  EXPECT_EQ("rId3", t.attr("id")->raw);
  EXPECT_EQ(nullptr, t.attr("name"));
}

// A document type is refused, whatever its internal subset holds: one
// skipped by its brackets would read rows hidden in a quoted literal.
TEST(XmlScan, DocumentTypesAreRefusedAndDefineNothing) {
  for (const char* doc : {"<!DOCTYPE t [<!ENTITY e \"boom>\">]><t>&e;</t>",
                          "<!DOCTYPE t [<!ENTITY e \"]>\"><row r=\"1\"/>]><t/>", "<t/><!DOCTYPE t>", "<!DOCTYPE"}) {
    for (const std::size_t window : {0u, 1u, 4u}) {
      try {
        trace(doc, window);
        ADD_FAILURE() << "accepted " << doc;
      } catch (const Error& e) {
        EXPECT_EQ("E_XML", e.code());
        EXPECT_EQ("xml: document type not allowed", e.detail()) << doc;
      }
    }
  }
  EXPECT_EQ("&e;", decode("&e;"));
}

// XML reads a line end CR LF or a lone CR as LF, also when a piece of the
// text ends between the two; a character reference to CR stays a CR.
TEST(XmlScan, LineEndsReadAsLineFeeds) {
  const std::string doc = "<t>a\r\nb\rc\n\r\r\nd&#13;e</t><t><![CDATA[x\r\ny\r]]></t>";
  for (const std::size_t window : {0u, 1u, 2u, 3u, 5u}) {
    std::string text;
    Scanner s(doc);
    for (Token t;;) {
      if (window) s.allow(window);
      s.next(t);
      if (t.kind == Kind::End) break;
      if (t.kind == Kind::Text) appendText(text, t);
      if (t.kind == Kind::Close) text += '|';
    }
    EXPECT_EQ("a\nb\nc\n\n\nd\re|x\ny\n|", text) << window;
  }
}

TEST(XmlScan, DecodesNamedEntitiesAndCharacterReferencesOnly) {
  const struct {
    const char* raw;
    const char* want;
  } cases[] = {
      {"a &lt;b&gt; &quot;c&quot; &apos;d&apos; &amp; e", "a <b> \"c\" 'd' & e"},
      {"&amp;lt;", "&lt;"},                    // decoded once, not twice
      {"&#1585;&#65;&#10;", "\xD8\xB1" "A\n"},  // ر, A and a line feed
      {"&#x41;&#x20AC;&#x1f600;&#x0000041;", "A\xE2\x82\xAC\xF0\x9F\x98\x80" "A"},  // A, euro, emoji, A
      {"&#0; &#55296; &#99999999; &#12", "&#0; &#55296; &#99999999; &#12"},
      // Hexadecimal outside the scalar values, too long, upper-case X, no digits, unclosed.
      {"&#x0; &#xD800; &#x110000; &#x000000041; &#X41; &#x; &#xG1; &#x41", "&#x0; &#xD800; &#x110000; &#x000000041; &#X41; &#x; &#xG1; &#x41"},
      {"&nbsp; & &", "&nbsp; & &"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.want, decode(c.raw)) << c.raw;
}

TEST(XmlScan, UnclosedMarkupIsRefused) {
  for (const char* doc : {"<row", "<row r=\"1", "<row r=1>", "<!-- x", "<![CDATA[x", "<?xml", "<>", "<a/ >",
                          "</a b=\"1\">", "<!ELEMENT a>", "<a b>", "<!-->", "<a b = \"1\"/", "<a></"}) {
    for (const std::size_t window : {0u, 1u, 2u}) {
      try {
        trace(doc, window);
        ADD_FAILURE() << "accepted " << doc << " in windows of " << window;
      } catch (const Error& e) {
        EXPECT_EQ("xml: malformed", e.detail()) << doc;
      }
    }
  }
}

// An attribute named twice is refused, by its name as written, among a
// few or among many; a name that differs in its prefix only is another.
TEST(XmlScan, AnAttributeNamedTwiceIsRefused) {
  std::string many = "<c";
  for (int i = 0; i < 100; ++i) many += " a" + std::to_string(i) + "=\"\"";
  for (const std::string& doc : {std::string("<c r=\"A1\" r=\"B1\"/>"), std::string("<c r='1' t=\"s\" r='1'>"), many + " a57='x'/>"}) {
    for (const std::size_t window : {0u, 1u, 7u}) {
      try {
        trace(doc, window);
        ADD_FAILURE() << "accepted " << doc.substr(0, 30);
      } catch (const Error& e) {
        EXPECT_EQ("xml: duplicate attribute", e.detail()) << doc.substr(0, 30);
      }
    }
  }
  EXPECT_EQ("<c r=1 x:r=2/|", trace("<c r=\"1\" x:r=\"2\"/>"));
  EXPECT_EQ(101u, Scanner(many + " b=''/>").next().attrs.size());
}

TEST(XmlScan, ATagHoldsAtMostItsAttributeLimit) {
  const auto tag = [](std::size_t n) {
    std::string doc = "<c";
    for (std::size_t i = 0; i < n; ++i) doc += " a" + std::to_string(i) + "=\"\"";
    return doc + "/>";
  };
  EXPECT_EQ(kMaxAttrs, Scanner(tag(kMaxAttrs)).next().attrs.size());
  try {
    Scanner(tag(kMaxAttrs + 1)).next();
    ADD_FAILURE() << "accepted";
  } catch (const Error& e) {
    EXPECT_EQ("xml: too many attributes", e.detail());
  }
}

// The tokens as a reader of texts takes them: text pieces joined and
// decoded; with a `window`, scanned that many bytes at a time, and each
// call checked to pass at most the window and the few bytes that tell a
// token's kind. `calls` counts the calls.
std::string joined(std::string_view doc, std::size_t window, std::size_t& calls) {
  std::string out, texts;
  Scanner s(doc);
  Token t;
  for (calls = 1;; ++calls) {
    const std::size_t before = s.reached();
    if (window) s.allow(window);
    s.next(t);
    if (window) {
      EXPECT_LE(s.reached() - before, window + 9);
    }
    if (t.kind == Kind::Text) {
      texts += t.cdata ? std::string(t.text) : decode(t.text);
      continue;
    }
    if (t.kind == Kind::More) continue;
    if (!texts.empty()) out += "#" + texts + "|", texts.clear();
    if (t.kind == Kind::End) return out;
    out += (t.kind == Kind::Close ? "</" : "<") + std::string(t.name);
    for (const Attr& a : t.attrs) out += " " + std::string(a.name) + "=" + std::string(a.raw);
    out += t.selfClosing ? "/|" : "|";
  }
}

// Each kind of token made long, held to a window of a few bytes: the scan
// passes at most the window per call and gives the same tokens, texts in
// pieces that decode to the whole text (no reference split).
TEST(XmlScan, AHeldScanEndsEachCallWithinItsWindowWhateverTheToken) {
  const std::string run(3000, 'a'), spaces(3000, ' ');
  std::string refs;
  while (refs.size() < 3000) refs += "&amp;&#x1F600;&#1585;x&lt;&quot;_&";
  const std::string docs[] = {
      "<t>" + spaces + "</t>",                                                  // text
      "<t>" + refs + "</t>",                                                    // text of references
      "<row r=\"1\" x='" + run + "'/>",                                         // attribute value
      "<" + run + " b=\"1\"></" + run + ">",                                    // tag names
      "<t" + spaces + "b" + spaces + "=" + spaces + "\"1\"" + spaces + "/>",   // spaces in a tag
      "<x:c " + run + "=\"1\"/>",                                               // attribute name
      "<t><!--" + run + "--></t>",                                              // comment
      "<?pi " + run + "?><t/>",                                                 // processing instruction
      "<t><![CDATA[" + refs + "]]]]></t>",                                      // CDATA
      "<t>" + std::string(3000, '\r') + "\n\r</t>",                              // line ends
  };
  for (const std::string& doc : docs) {
    std::size_t calls = 0;
    const std::string whole = joined(doc, 0, calls);
    for (const std::size_t window : {1u, 5u, 13u, 700u}) {
      EXPECT_EQ(whole, joined(doc, window, calls)) << doc.substr(0, 20) << window;
      EXPECT_GE(calls, doc.size() / (window + 9)) << doc.substr(0, 20) << window;
    }
  }
}

}  // namespace
}  // namespace bv::xml
