#pragma once
// The running host: one per process, owned by main().
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>

#include "context.h"
#include "paths.h"

namespace bv::host {

struct Host {
  AppContext ctx;
  GApplication* app = nullptr;            ///< the single-instance guard on the session bus
  WebKitWebContext* webContext = nullptr;
  GtkWindow* window = nullptr;            ///< "main"; null before it is made and after it closed
  WebKitWebView* view = nullptr;
  std::unique_ptr<FileScope> scope;       ///< the data folder plus paths picked in dialogs
  bool closing = false;                   ///< the window's close has begun
  bool unloading = false;                 ///< the page agreed; it is being unloaded
};

/** The process's one host. */
Host& theHost();

}  // namespace bv::host
