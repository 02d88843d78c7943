#pragma once
// Opens an outside address with the system's browser or handler, only when
// it is https on the maker's website or the chat host.
#include <string>

#include "bridge.h"

namespace bv::host {
struct Host;
struct Request;

namespace opener {
/** {url} → null once handed to the system; E_URL_SCOPE outside the two hosts. */
void openUrl(Host&, const Request&, Reply);
/** Opens `url` when the rules allow it; true when it was handed on. */
bool openAllowed(Host& host, const std::string& url);
}  // namespace opener
}  // namespace bv::host
