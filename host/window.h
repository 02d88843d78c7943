#pragma once
// The web context and the one window, "main".
namespace bv::host {
struct Host;

/** The web engine's context: persistent storage, the app:// scheme,
 *  downloads refused. Made once before the window. */
void makeWebContext(Host& host);

/** Makes the window (after the test build's optional delay) and loads the
 *  start page. */
void startMainWindow(Host& host);

}  // namespace bv::host
