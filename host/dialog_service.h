#pragma once
// Native message boxes and file dialogs for the page. A path picked in a
// save or open dialog joins the file scope for the rest of the run.
#include "bridge.h"

namespace bv::host {
struct Host;
struct Request;

namespace dialogs {
/** {message, title?, kind? ("info"|"warning"|"error"), buttons? ("Ok"|"OkCancel")}
 *  → "Ok" or "Cancel" once the box is closed. */
void message(Host&, const Request&, Reply);
/** {title?, defaultPath?, filters? [{name, extensions[]}]} → absolute path or null. */
void open(Host&, const Request&, Reply);
void save(Host&, const Request&, Reply);
}  // namespace dialogs
}  // namespace bv::host
