#pragma once
// Serves app://main/<path> from the built-in asset table: the bytes
// decompressed, the content type of the extension, and for HTML the
// document's own content policy. Nothing else is served.
#include <string_view>

#include <webkit2/webkit2.h>

namespace bv::host {
struct Host;

/** The content type for a request path, by its extension. */
const char* contentTypeOf(std::string_view path);

/** Registers the scheme on the web context as a secure origin. */
void installScheme(Host& host, WebKitWebContext* context);

}  // namespace bv::host

#include <string>
namespace bv::host {
struct Asset;
/** The decompressed bytes of one built-in file. */
std::string assetBytes(const Asset& asset);
}  // namespace bv::host
