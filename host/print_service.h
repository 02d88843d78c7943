#pragma once
// The paper of the next print. The print engine lays a print out on the
// print box's paper and margins, never on the sheet's own page rule, so the
// page names its sheet's paper just before it prints: a schedule comes up
// landscape and a label sheet edge to edge, at its true size.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <optional>

#include "bridge.h"

namespace bv::host {
struct Host;
struct Request;

namespace print {
/** A sheet's paper: width and height, margins top, right, bottom, left, all in mm. */
struct Paper {
  double width = 0;
  double height = 0;
  double margin[4] = {0, 0, 0, 0};
};

/** {width, height, margin [top, right, bottom, left]} in mm, or nothing when
 *  a size is missing, not a number or outside a sheet any printer takes. */
std::optional<Paper> parsePaper(const Json& params);

/** {width, height, margin} → null: the paper of the next print. */
void paper(Host&, const Request&, Reply);

/** The view's "print": the paper named last goes on the print box, once. */
gboolean onPrint(WebKitWebView* view, WebKitPrintOperation* op, gpointer);
}  // namespace print
}  // namespace bv::host
