#include "xml/scan.h"

#include <gtest/gtest.h>

#include "base/error.h"

namespace bv::xml {
namespace {

// Every token as one line: "<name a=raw", "</name", "#text", "![cdata".
std::string trace(std::string_view doc) {
  std::string out;
  Scanner s(doc);
  for (Token t = s.next(); t.kind != Kind::End; t = s.next()) {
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

TEST(XmlScan, DocumentTypeIsSkippedAndDefinesNothing) {
  EXPECT_EQ("<t|#&e;|</t|", trace("<!DOCTYPE t [<!ENTITY e \"boom>\">]><t>&e;</t>"));
  EXPECT_EQ("&e;", decode("&e;"));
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
                          "</a b=\"1\">", "<!DOCTYPE [", "<a b>"}) {
    try {
      trace(doc);
      ADD_FAILURE() << "accepted " << doc;
    } catch (const Error& e) {
      EXPECT_EQ("xml: malformed", e.detail()) << doc;
    }
  }
}

}  // namespace
}  // namespace bv::xml
