#include "window.h"

#include "bridge.h"
#include "host.h"
#include "opener.h"
#include "print_service.h"
#include "scheme.h"
#include "test_hooks.h"
#include "url_rules.h"
#include "window_fit.h"

namespace bv::host {

namespace {

// The work area of the monitor the window opens on: the one under the
// pointer, where GTK centres a new window, else the primary one.
Size workArea() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return {};
  GdkMonitor* monitor = nullptr;
  GdkSeat* seat = gdk_display_get_default_seat(display);
  if (GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr) {
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    monitor = gdk_display_get_monitor_at_point(display, x, y);
  }
  if (!monitor) monitor = gdk_display_get_primary_monitor(display);
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return {};
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  return {area.width, area.height};
}

// A second close request this long after the first forces the window shut
// when the page never answered the first (a hung page).
constexpr gint64 kForceCloseAfterUs = 3 * G_USEC_PER_SEC;

void onDownload(WebKitWebContext*, WebKitDownload* download, gpointer) {
  // The page saves through the file service only; no file lands anywhere else.
  webkit_download_cancel(download);
}

gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && isAppAddress(uri)) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // Never leave the app and never open a second window; a link the user
  // clicked may still open in the system's browser if the opener allows it.
  if (webkit_navigation_action_is_user_gesture(action)) opener::openAllowed(theHost(), uri);
  hooks::navigationRefused(uri ? uri : "");
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// The main frame never stays off the app: an empty document (about:blank,
// about:srcdoc) passes the navigation rule because frames need it, so a main
// frame load of anything but an app page is stopped as it starts, and one
// that commits anyway (an empty document commits at once) is replaced by the
// start page, which reopens the autosaved project. Only closing leaves.
void onMainLoad(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  Host& host = theHost();
  if (host.unloading || (event != WEBKIT_LOAD_STARTED && event != WEBKIT_LOAD_COMMITTED)) return;
  const char* uri = webkit_web_view_get_uri(view);
  if (!uri || isAppPage(uri)) return;
  hooks::mainFrameHeld();
  if (event == WEBKIT_LOAD_STARTED) webkit_web_view_stop_loading(view);
  else webkit_web_view_load_uri(view, hooks::startUri(std::string(kStartUri)).c_str());
}

GtkWidget* onCreate(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

void onZoom(WebKitWebView* view, GParamSpec*, gpointer) {
  if (webkit_web_view_get_zoom_level(view) != 1.0) webkit_web_view_set_zoom_level(view, 1.0);
}

// The window goes once the page is unloaded and its last writes are with the
// storage process. The bound is only for a page that hangs in its handlers;
// a busy machine may take seconds over an unload, so it is generous.
constexpr guint kUnloadLimitMs = 10000;

// How far the empty document's load has got. Only its own start, commit and
// finish count: the page's own load may still be finishing when the close
// comes, and its end says nothing about the unload handlers.
enum class Unload { Asked, Started, Committed, Done };
Unload unload = Unload::Asked;

void closeNow() {
  Host& host = theHost();
  if (!host.window) return;
  GtkWidget* window = GTK_WIDGET(host.window);
  host.window = nullptr;
  host.view = nullptr;
  gtk_widget_destroy(window);
  g_application_release(host.app);
}

gboolean unloadTimedOut(gpointer) {
  closeNow();
  return G_SOURCE_REMOVE;
}

void onStorageSettled(GObject* manager, GAsyncResult* result, gpointer) {
  GList* data = webkit_website_data_manager_fetch_finish(WEBKIT_WEBSITE_DATA_MANAGER(manager), result, nullptr);
  g_list_free_full(data, reinterpret_cast<GDestroyNotify>(webkit_website_data_unref));
  closeNow();
}

// The handlers' storage writes left the web process before it reported the
// empty document's load (or before it died); one round trip to the storage
// process queues behind them, and that process writes them out as it exits.
void settleStorage(WebKitWebView* view) {
  if (unload == Unload::Done) return;
  unload = Unload::Done;
  g_signal_handlers_disconnect_by_data(view, &unload);
  WebKitWebsiteDataManager* manager = webkit_web_context_get_website_data_manager(theHost().webContext);
  webkit_website_data_manager_fetch(manager, WEBKIT_WEBSITE_DATA_LOCAL_STORAGE, nullptr, onStorageSettled, nullptr);
}

void onUnloadStep(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event == WEBKIT_LOAD_STARTED && unload == Unload::Asked) unload = Unload::Started;
  // The old document's pagehide and unload handlers ran before this commit.
  else if (event == WEBKIT_LOAD_COMMITTED && unload == Unload::Started) unload = Unload::Committed;
  else if (event == WEBKIT_LOAD_FINISHED && unload == Unload::Committed) settleStorage(view);
}

// A web process that died has no handlers left to run.
void onUnloadGone(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer) { settleStorage(view); }

// The page agreed to close. Hiding the window tells the page it is hidden;
// leaving it for an empty document runs its pagehide and unload handlers.
// Both are where the page makes its last autosave.
void onViewClose(WebKitWebView* view, gpointer) {
  Host& host = theHost();
  if (!host.window || host.unloading) return;
  host.unloading = true;
  gtk_widget_hide(GTK_WIDGET(host.window));
  g_signal_connect(view, "load-changed", G_CALLBACK(onUnloadStep), &unload);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(onUnloadGone), &unload);
  g_timeout_add(kUnloadLimitMs, unloadTimedOut, nullptr);
  webkit_web_view_load_uri(view, "about:blank");
}

gboolean onDelete(GtkWidget*, GdkEvent*, gpointer) {
  Host& host = theHost();
  static gint64 firstTry = 0;
  const gint64 now = g_get_monotonic_time();
  if (firstTry != 0 && now - firstTry > kForceCloseAfterUs) {
    closeNow();
    return TRUE;
  }
  if (firstTry == 0) firstTry = now;
  host.closing = true;
  // The page's hide and unload handlers run (its last autosave) before the
  // view reports "close"; only then does the window go.
  webkit_web_view_try_close(host.view);
  return TRUE;
}

void setIcon(Host& host, GtkWindow* window) {
  GList* icons = nullptr;
  for (const char* path : {"/icon-192.png", "/icon-512.png"}) {
    auto it = host.ctx.assets.find(path);
    if (it == host.ctx.assets.end()) continue;
    const std::string png = assetBytes(*it->second);
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(), nullptr) &&
        gdk_pixbuf_loader_close(loader, nullptr)) {
      if (GdkPixbuf* pix = gdk_pixbuf_loader_get_pixbuf(loader)) icons = g_list_append(icons, g_object_ref(pix));
    }
    g_object_unref(loader);
  }
  gtk_window_set_icon_list(window, icons);
  g_list_free_full(icons, g_object_unref);
}

// With no GPU the engine's GL is emulated on the processor: compositing
// through it costs each start about half a second (shaders compiled for an
// empty cache, GL set up in both processes) and each frame more than plain
// drawing. A machine with a render node keeps the engine's own choice.
bool hasRenderNode() {
  GDir* dir = g_dir_open("/dev/dri", 0, nullptr);
  if (!dir) return false;
  bool found = false;
  while (const char* name = g_dir_read_name(dir)) {
    if (g_str_has_prefix(name, "renderD")) {
      found = true;
      break;
    }
  }
  g_dir_close(dir);
  return found;
}

void makeMainWindow(Host& host) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  installBridge(host, content);
  WebKitSettings* settings = webkit_settings_new();
  if (!hasRenderNode()) webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  host.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", host.webContext, "user-content-manager",
                                           content, "settings", settings, nullptr));
  g_object_unref(settings);
  g_object_unref(content);
  g_signal_connect(host.view, "decide-policy", G_CALLBACK(onDecidePolicy), nullptr);
  g_signal_connect(host.view, "create", G_CALLBACK(onCreate), nullptr);
  g_signal_connect(host.view, "load-changed", G_CALLBACK(onMainLoad), nullptr);
  g_signal_connect(host.view, "close", G_CALLBACK(onViewClose), nullptr);
  g_signal_connect(host.view, "notify::zoom-level", G_CALLBACK(onZoom), nullptr);
  g_signal_connect(host.view, "print", G_CALLBACK(print::onPrint), nullptr);

  const WindowConfig& cfg = host.ctx.window;
  GtkWindow* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  host.window = window;
  gtk_window_set_title(window, cfg.title.c_str());
  gtk_window_set_role(window, cfg.label.c_str());
  // A screen smaller than the window (a 1366 x 768 laptop) gets it whole.
  const Size size = fitToWorkArea({cfg.width, cfg.height}, workArea(), {cfg.minWidth, cfg.minHeight});
  gtk_window_set_default_size(window, size.width, size.height);
  GdkGeometry geometry{};
  geometry.min_width = cfg.minWidth;
  geometry.min_height = cfg.minHeight;
  gtk_window_set_geometry_hints(window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  g_signal_connect(window, "delete-event", G_CALLBACK(onDelete), nullptr);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(host.view));
  // Files dropped from the desktop stop at the window: the view is no drop
  // target, so nothing reaches the page.
  gtk_drag_dest_unset(GTK_WIDGET(host.view));
  if (cfg.maximised) gtk_window_maximize(window);
  hooks::windowReady(host);
  // The load starts the engine's processes; they come up while the window maps.
  webkit_web_view_load_uri(host.view, hooks::startUri(std::string(kStartUri)).c_str());
  // Decoding the icons waits no longer than it must: the engine starts first.
  setIcon(host, window);
  gtk_widget_show_all(GTK_WIDGET(window));
  gtk_window_present(window);
}

}  // namespace

void makeWebContext(Host& host) {
  const std::string data = host.ctx.webDataDir.string(), cache = host.ctx.webCacheDir.string();
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  host.webContext = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  webkit_web_context_set_cache_model(host.webContext, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  installScheme(host, host.webContext);
  g_signal_connect(host.webContext, "download-started", G_CALLBACK(onDownload), nullptr);
}

void startMainWindow(Host& host) {
  static bool started = false;
  g_assert(!started);
  started = true;
  // The instance holds itself until the window closes.
  g_application_hold(host.app);
  if (!hooks::holdWindow([] { makeMainWindow(theHost()); })) makeMainWindow(host);
}

}  // namespace bv::host
