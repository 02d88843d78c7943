#pragma once

namespace bv::host {
/** The script injected at document start into the app's top frame: the
 *  BrelvanoHost object, alert/confirm through native boxes, the link opener. */
const char* bridgeScript();
}  // namespace bv::host
