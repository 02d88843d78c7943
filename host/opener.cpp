/*
 * Passes an address from the page to the desktop's default handler, once openerAddress has
 * accepted it for the configured hosts. openUrl turns the decision into a reply, while the launch
 * itself finishes later in launched.
 */
#include "opener.h"

#include <gio/gio.h>

#include "host.h"
#include "test_hooks.h"
#include "url_rules.h"

namespace bv::host::opener {

namespace {

void launched(GObject*, GAsyncResult* result, gpointer) {
  GError* err = nullptr;
  if (!g_app_info_launch_default_for_uri_finish(result, &err)) {
    g_printerr("brelvano-pro: cannot open the address: %s\n", err->message);
    g_error_free(err);
  }
}

}  // namespace

bool openAllowed(Host& host, const std::string& url) {
  auto address = openerAddress(url, host.ctx.openerHosts);
  if (!address) return false;
  if (hooks::captureOpen(*address)) return true;
  // Asynchronous, so true means only that the launch was started; a handler that fails shows up on
  // stderr, not in the page's reply.
  g_app_info_launch_default_for_uri_async(address->c_str(), nullptr, nullptr, launched, nullptr);
  return true;
}

void openUrl(Host& host, const Request& req, Reply reply) {
  auto url = textParam(req.params, "url");
  if (!url) return reply->finish(Outcome::failure("E_BAD_PARAMS", "url must be a text"));
  if (!openAllowed(host, *url)) return reply->finish(Outcome::failure("E_URL_SCOPE", *url));
  reply->finish(Outcome::success(nullptr));
}

}  // namespace bv::host::opener
