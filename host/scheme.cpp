/*
 * Answers the web view's requests for the app scheme from the built-in asset table. installScheme
 * registers onRequest, which checks the address, looks the path up, decompresses the asset into
 * memory and sends it with its headers; an address or path that does not match ends in a not-found
 * error. assetBytes gives other code the same bytes as a string, through the same decompress.
 */
#include "scheme.h"

#include <brotli/decode.h>

#include <string>

#include "host.h"
#include "url_rules.h"

namespace bv::host {

const char* contentTypeOf(std::string_view path) {
  struct Row {
    std::string_view ext;
    const char* type;
  };
  static constexpr Row kTypes[] = {
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".webmanifest", "application/manifest+json"},
      {".json", "application/json"},
      {".ico", "image/x-icon"},
      {".png", "image/png"},
      {".svg", "image/svg+xml"},
      {".css", "text/css"},
  };
  // The match is on the exact ending, case included, so "/a.HTML" falls through to the general
  // binary type.
  for (const Row& r : kTypes)
    if (path.ends_with(r.ext)) return r.type;
  return "application/octet-stream";
}

namespace {

// The entry's bytes into `out` (room for its recorded size); an entry that
// does not decompress to that size is a broken build.
void decompress(const Asset& asset, std::uint8_t* out) {
  // Goes in as the room in the buffer and comes back as the number of bytes written, which is why
  // it is compared again below.
  std::size_t size = asset.rawSize;
  const bool whole = BrotliDecoderDecompress(asset.size, asset.data, &size, out) == BROTLI_DECODER_RESULT_SUCCESS;
  g_assert(whole && size == asset.rawSize);
}

}  // namespace

std::string assetBytes(const Asset& asset) {
  std::string out(asset.rawSize, '\0');
  decompress(asset, reinterpret_cast<std::uint8_t*>(out.data()));
  return out;
}

namespace {

void refuse(WebKitURISchemeRequest* request, const std::string& why) {
  // The reason holds text from the request, so it is passed as an argument; used as the format
  // itself, a percent sign in it would be misread.
  GError* err = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "%s", why.c_str());
  webkit_uri_scheme_request_finish_error(request, err);
  g_error_free(err);
}

void onRequest(WebKitURISchemeRequest* request, gpointer) {
  Host& host = theHost();
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  if (!isAppAddress(uri) || !std::string_view(uri).starts_with("app://main/"))
    return refuse(request, std::string("not an address of the app: ") + uri);
  std::string path = webkit_uri_scheme_request_get_path(request);
  // The bare root stands for the start page, and the lookup, content type and policy below all use
  // the replaced path.
  if (path.empty() || path == "/") path = "/index.html";
  auto it = host.ctx.assets.find(path);
  if (it == host.ctx.assets.end()) return refuse(request, "no built-in file " + path);
  const Asset& asset = *it->second;
  const std::size_t size = asset.rawSize;
  // g_malloc returns null for a size of zero, so an empty asset still asks for one byte; the
  // stream is given the true size of 0.
  auto* raw = static_cast<std::uint8_t*>(g_malloc(size ? size : 1));
  decompress(asset, raw);
  // Takes over the buffer and later frees it with g_free, so the buffer must come from g_malloc.
  GBytes* bytes = g_bytes_new_take(raw, size);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  const std::string type = contentTypeOf(path);
  const bool html = type == "text/html";
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  if (html) soup_message_headers_append(headers, "Content-Security-Policy", asset.policy);
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  // Drops only the local references: the response holds the stream and the stream holds the bytes
  // for as long as they are being read.
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

void installScheme(Host&, WebKitWebContext* context) {
  webkit_web_context_register_uri_scheme(context, std::string(kAppScheme).c_str(), onRequest, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Makes the engine treat pages of this scheme as a secure context, which some web features
  // require.
  webkit_security_manager_register_uri_scheme_as_secure(security, std::string(kAppScheme).c_str());
}

}  // namespace bv::host
