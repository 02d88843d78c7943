/*
 * Judges an address by its parsed parts, not by how its text begins, so a listed name in the user
 * info or query never counts as the host. Text that parse turns down is refused by both callers.
 * An accepted opener address is rebuilt from its parts, so the caller gets the normalised form,
 * not its input.
 */
#include "url_rules.h"

#include <glib.h>

#include <memory>

namespace bv::host {

namespace {

struct UriFree {
  void operator()(GUri* u) const { g_uri_unref(u); }
};
using UriPtr = std::unique_ptr<GUri, UriFree>;

UriPtr parse(std::string_view text) {
  std::string s(text);
  // The length 5 keeps the leading NUL in the set. A NUL inside the text would end c_str() early,
  // and only the front would be parsed.
  if (s.find_first_of(std::string_view("\0 \t\r\n", 5)) != std::string::npos) return nullptr;
  // Encoded parts keep their escapes, so %26 in a query does not turn into a separator.
  return UriPtr(g_uri_parse(s.c_str(), GUriFlags(G_URI_FLAGS_ENCODED | G_URI_FLAGS_SCHEME_NORMALIZE), nullptr));
}

}  // namespace

bool isAppAddress(std::string_view uri) {
  return uri == "about:blank" || uri == "about:srcdoc" || isAppPage(uri);
}

bool isAppPage(std::string_view uri) {
  UriPtr u = parse(uri);
  if (!u) return false;
  const char* host = g_uri_get_host(u.get());
  // The null test comes first because a null host cannot be compared as a string view; port -1
  // means none was given.
  return g_uri_get_scheme(u.get()) == kAppScheme && host && host == kAppHost &&
         g_uri_get_userinfo(u.get()) == nullptr && g_uri_get_port(u.get()) == -1;
}

std::optional<std::string> openerAddress(std::string_view url, std::span<const std::string> hosts) {
  UriPtr u = parse(url);
  if (!u) return std::nullopt;
  if (std::string_view(g_uri_get_scheme(u.get())) != "https") return std::nullopt;
  // Only the default port: with scheme normalisation GLib reports it as 443.
  const int port = g_uri_get_port(u.get());
  if (g_uri_get_userinfo(u.get()) != nullptr || (port != -1 && port != 443)) return std::nullopt;
  const char* rawHost = g_uri_get_host(u.get());
  if (!rawHost) return std::nullopt;
  // The list is matched exactly, so BRELVANO.example is found only once lowered.
  char* lower = g_ascii_strdown(rawHost, -1);
  std::string host(lower);
  g_free(lower);
  bool listed = false;
  for (const std::string& h : hosts) listed = listed || h == host;
  if (!listed) return std::nullopt;
  // Port -1 leaves the port out, so :443 disappears.
  UriPtr clean(g_uri_build(G_URI_FLAGS_ENCODED, "https", nullptr, host.c_str(), -1, g_uri_get_path(u.get()),
                           g_uri_get_query(u.get()), g_uri_get_fragment(u.get())));
  char* text = g_uri_to_string(clean.get());
  std::string out(text);
  g_free(text);
  return out;
}

}  // namespace bv::host
