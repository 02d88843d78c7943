/*
 * Runs the address rules over tables of literal addresses, with no window or web engine. The
 * opener's rule is checked by the exact text it returns, since it rewrites what it accepts; the
 * two app rules give only true or false. Table checks print the address they failed on.
 */
#include "url_rules.h"

#include <gtest/gtest.h>

namespace bv::host {
namespace {

// The refused rows include a listed name standing where it is not the host: as user info before
// evil.test, as the front of a longer host, and inside a query.
TEST(OpenerAddress, OnlyHttpsOnTheTwoHosts) {
  const std::string hosts[] = {"brelvano.example", "wa.me"};
  struct Case {
    const char* url;
    const char* opened;  // nullptr: refused
  } cases[] = {
      {"https://brelvano.example/update?v=2", "https://brelvano.example/update?v=2"},
      {"https://wa.me/123456", "https://wa.me/123456"},
      {"https://wa.me/1?text=a%20b%26c#x", "https://wa.me/1?text=a%20b%26c#x"},
      {"https://BRELVANO.example/x", "https://brelvano.example/x"},
      {"https://brelvano.example", "https://brelvano.example/"},
      {"https://brelvano.example:443/x", "https://brelvano.example/x"},
      {"http://brelvano.example/", nullptr},
      {"https://brelvano.example:8443/", nullptr},
      {"https://user@brelvano.example/", nullptr},
      {"https://brelvano.example@evil.test/", nullptr},
      {"https://brelvano.example.evil.test/", nullptr},
      {"https://evil.test/?https://brelvano.example/", nullptr},
      {"mailto:shop@brelvano.example", nullptr},
      {"tel:+123", nullptr},
      {"file:///etc/passwd", nullptr},
      {"https://brelvano.example/a b", nullptr},
      {"https://brelvano.example/\n", nullptr},
      {"", nullptr},
      {"brelvano.example/x", nullptr},
  };
  for (const Case& c : cases) {
    auto got = openerAddress(c.url, hosts);
    if (c.opened) {
      // Comparing whole optionals makes an unexpected refusal fail the check instead of reading an
      // empty value.
      EXPECT_EQ(got, std::optional<std::string>(c.opened)) << c.url;
    } else {
      EXPECT_EQ(got, std::nullopt) << c.url;
    }
  }
}

TEST(IsAppAddress, OnlyTheAppOrigin) {
  for (const char* ok : {"app://main/index.html", "app://main/", "app://main/t/x.html?q#f", "about:blank", "about:srcdoc"})
    EXPECT_TRUE(isAppAddress(ok)) << ok;
  // The port and user rows have the right scheme and host, so each fails on that one part alone.
  for (const char* no : {"app://other/index.html", "app://main:1/", "app://u@main/", "https://main/", "http://localhost/",
                         "file:///index.html", "data:text/html,x", "blob:app://main/1", "javascript:alert(1)", ""})
    EXPECT_FALSE(isAppAddress(no)) << no;
}

TEST(IsAppPage, TheMainFrameShowsOnlyAppPages) {
  EXPECT_TRUE(isAppPage("app://main/index.html"));
  // The two about: addresses pass isAppAddress but must fail here, which is the whole difference
  // between the rules.
  for (const char* no : {"about:blank", "about:srcdoc", "app://other/", "https://main/", ""})
    EXPECT_FALSE(isAppPage(no)) << no;
}

}  // namespace
}  // namespace bv::host
