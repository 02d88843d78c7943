/*
 * Holds the paper for one coming print. The page's request is checked by parsePaper and stored in
 * a single slot, which a later request overwrites; the view's print signal then empties the slot
 * and puts the paper on the print operation. With the slot empty, the print goes ahead with the
 * engine's own settings.
 */
#include "print_service.h"

#include "host.h"

namespace bv::host::print {

namespace {

// Anything from a 20 mm label to A2 is a sheet; a margin up to 50 mm.
constexpr double kMinSide = 10, kMaxSide = 600, kMaxMargin = 50;

std::optional<double> mm(const Json& v, double lo, double hi) {
  if (!v.is_number()) return std::nullopt;
  const double x = v.get<double>();
  // Written as a negated range so that NaN, for which both comparisons are false, is refused as
  // well.
  if (!(x >= lo && x <= hi)) return std::nullopt;
  return x;
}

std::optional<Paper>& pending() {
  static std::optional<Paper> p;
  return p;
}

}  // namespace

std::optional<Paper> parsePaper(const Json& params) {
  if (!params.is_object()) return std::nullopt;
  Paper p;
  // A missing key yields a null value, which mm refuses because it is not a number.
  auto w = mm(params.value("width", Json()), kMinSide, kMaxSide);
  auto h = mm(params.value("height", Json()), kMinSide, kMaxSide);
  const Json margin = params.value("margin", Json());
  if (!w || !h || !margin.is_array() || margin.size() != 4) return std::nullopt;
  p.width = *w;
  p.height = *h;
  for (std::size_t i = 0; i < 4; ++i) {
    auto m = mm(margin[i], 0, kMaxMargin);
    if (!m) return std::nullopt;
    p.margin[i] = *m;
  }
  // The margins must leave some area to print on: a sheet 100 wide with 50 left and 50 right is
  // refused.
  if (p.margin[1] + p.margin[3] >= p.width || p.margin[0] + p.margin[2] >= p.height) return std::nullopt;
  return p;
}

void paper(Host&, const Request& req, Reply reply) {
  auto p = parsePaper(req.params);
  if (!p) return reply->finish(Outcome::failure("E_BAD_PARAMS", "width, height and four margins in mm"));
  pending() = *p;
  reply->finish(Outcome::success(nullptr));
}

gboolean onPrint(WebKitWebView*, WebKitPrintOperation* op, gpointer) {
  std::optional<Paper> p = std::move(pending());
  // Moving from an optional leaves it engaged, so without this reset the next print would not see
  // an empty slot.
  pending().reset();
  if (!p) return FALSE;
  // A sheet of 297 by 210 is named as 210 by 297 and turned to landscape; a square one stays
  // portrait.
  const bool landscape = p->width > p->height;
  // The paper is named upright; the page turns it for a landscape sheet.
  GtkPaperSize* size = gtk_paper_size_new_custom("brelvano-sheet", "Sheet", landscape ? p->height : p->width,
                                                 landscape ? p->width : p->height, GTK_UNIT_MM);
  GtkPageSetup* setup = gtk_page_setup_new();
  gtk_page_setup_set_paper_size(setup, size);
  gtk_page_setup_set_orientation(setup, landscape ? GTK_PAGE_ORIENTATION_LANDSCAPE : GTK_PAGE_ORIENTATION_PORTRAIT);
  gtk_page_setup_set_top_margin(setup, p->margin[0], GTK_UNIT_MM);
  gtk_page_setup_set_right_margin(setup, p->margin[1], GTK_UNIT_MM);
  gtk_page_setup_set_bottom_margin(setup, p->margin[2], GTK_UNIT_MM);
  gtk_page_setup_set_left_margin(setup, p->margin[3], GTK_UNIT_MM);
  webkit_print_operation_set_page_setup(op, setup);
  // The operation keeps its own reference to the setup, and the setup its own copy of the size, so
  // both are let go here.
  g_object_unref(setup);
  gtk_paper_size_free(size);
  // The engine's own print box comes next, on this paper.
  return FALSE;
}

}  // namespace bv::host::print
