// Brelvano Pro's desktop host: one window showing the built-in page, one
// running instance per user, and the few services the page may call.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>

#include "context.h"
#include "host.h"
#include "instance.h"
#include "leftovers.h"
#include "test_hooks.h"
#include "window.h"

namespace bv::host {

Host& theHost() {
  static Host host;
  return host;
}

}  // namespace bv::host

int main(int argc, char** argv) {
  using namespace bv::host;
  hooks::readOptions(argc, argv);
  Host& host = theHost();
  // The services, in their order: the single-instance guard, then the file
  // service, the dialogs, the link opener and the one native command (the
  // last three answer through the bridge the window installs).
  host.ctx = buildContext();
  g_set_prgname(host.ctx.executable.c_str());
  g_set_application_name(host.ctx.productName.c_str());
  if (setUpGuard(host, argc, argv) == Start::HandedOver) return 0;
  // Only the first instance sweeps (a later start would take the running
  // one's write from under it), and before the window, so before the page
  // reads a file.
  for (const std::string& line : removeLeftoverTemps(host.ctx.dataDir))
    g_printerr("brelvano-pro: leftover temporary file %s\n", line.c_str());
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fputs("تعذّر تشغيل التطبيق: the window system cannot be started (no display)\n", stderr);
    std::abort();
  }
  host.scope = std::make_unique<FileScope>(host.ctx.dataDir);
  makeWebContext(host);
  const int status = g_application_run(host.app, argc, argv);
  return hooks::exitStatus(status);
}
