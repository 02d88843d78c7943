// The test build's seams: a --test mode that runs a script in the page and
// prints "N passed, N failed", dialogs answered by timer, and settings that
// keep every test run apart from real use. None of this is in the release.
#include "test_hooks.h"

#include <glib-unix.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <deque>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bridge.h"
#include "host.h"

namespace bv::host::hooks {

namespace {

struct TestState {
  std::string script;     ///< --test <file>: the page test to run
  std::string page;       ///< --page </path>: the start page
  int timeoutS = 30;
  int handovers = 0;
  int mainFrameHeld = 0;
  int dialogsOpen = 0;
  int exitStatus = -1;    ///< set by test.result
  int printsStarted = 0;   ///< prints handed to their PDF files
  int printsDone = 0;      ///< prints written to their PDF files
  std::vector<std::string> refused;    ///< navigations the view refused, in order
  std::function<void()> makeWindow;    ///< set while the window is held
  std::vector<std::string> machineIdFiles;
  std::vector<const char*> machineIdPtrs;
};

TestState& state() {
  static TestState s;
  return s;
}

const char* env(const char* name) { return std::getenv(name); }

gboolean onTimeout(gpointer) {
  std::printf("timed out after %d s\n0 passed, 1 failed\n", state().timeoutS);
  std::fflush(stdout);
  std::_Exit(1);
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    std::exit(2);
  }
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Answer {
  GtkDialog* dialog;
  bool chooser;
};

/** Boxes waiting for the page's test.answer, oldest first. */
std::deque<Answer*>& held() {
  static std::deque<Answer*> q;
  return q;
}

/** The next of the answers listed in `name` ("a|b|c"); the last one repeats. */
std::string nextAnswer(const char* name) {
  static std::map<std::string, std::size_t> used;
  const char* list = env(name);
  if (!list) return {};
  std::vector<std::string> items;
  std::stringstream in(list);
  for (std::string item; std::getline(in, item, '|');) items.push_back(item);
  if (items.empty()) return {};
  std::size_t& i = used[name];
  return items[std::min(i++, items.size() - 1)];
}

gboolean answerDialog(gpointer data) {
  auto* a = static_cast<Answer*>(data);
  if (a->chooser) {
    const std::string chosen = nextAnswer("BV_TEST_SAVE_ANSWER");
    const char* answer = chosen.c_str();
    if (chosen.empty() || chosen == "cancel") {
      gtk_dialog_response(a->dialog, GTK_RESPONSE_CANCEL);
    } else {
      gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(a->dialog), answer);
      if (gtk_file_chooser_get_action(GTK_FILE_CHOOSER(a->dialog)) == GTK_FILE_CHOOSER_ACTION_SAVE) {
        char* folder = g_path_get_dirname(answer);
        char* name = g_path_get_basename(answer);
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(a->dialog), folder);
        gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(a->dialog), name);
        g_free(folder);
        g_free(name);
      }
      gtk_dialog_response(a->dialog, GTK_RESPONSE_ACCEPT);
    }
  } else {
    const std::string answer = nextAnswer("BV_TEST_MESSAGE_ANSWER");
    gtk_dialog_response(a->dialog, answer == "cancel"  ? GTK_RESPONSE_CANCEL
                                   : answer == "close" ? GTK_RESPONSE_DELETE_EVENT
                                                       : GTK_RESPONSE_OK);
  }
  return G_SOURCE_REMOVE;
}

void freeAnswer(gpointer data) {
  auto* a = static_cast<Answer*>(data);
  g_object_unref(a->dialog);
  delete a;
}

void onDialogGone(GtkWidget*, gpointer) { --state().dialogsOpen; }

Json windowState(Host& host) {
  if (!host.window) return nullptr;
  int w = 0, h = 0, x = 0, y = 0;
  gtk_window_get_size(host.window, &w, &h);
  gtk_window_get_position(host.window, &x, &y);
  GdkRectangle screen{};
  gdk_monitor_get_geometry(gdk_display_get_primary_monitor(gdk_display_get_default()), &screen);
  return {{"title", gtk_window_get_title(host.window)},
          {"width", w},
          {"height", h},
          {"x", x},
          {"y", y},
          {"screenWidth", screen.width},
          {"screenHeight", screen.height},
          {"startsMaximised", host.ctx.window.maximised},
          {"visible", static_cast<bool>(gtk_widget_get_visible(GTK_WIDGET(host.window)))},
          // GTK keeps a widget's drop-target site under this key.
          {"viewTakesDrops", g_object_get_data(G_OBJECT(host.view), "gtk-drag-dest") != nullptr}};
}

gboolean releaseWindow(gpointer) {
  std::function<void()> make = std::move(state().makeWindow);
  state().makeWindow = nullptr;
  if (make) make();
  return G_SOURCE_REMOVE;
}

/** A picture of what the page shows now, drawn by the engine itself: the
 *  screen may still hold an older frame. */
struct Shot {
  Reply reply;
  std::string path;
};

void onSnapshot(GObject* view, GAsyncResult* res, gpointer data) {
  std::unique_ptr<Shot> shot(static_cast<Shot*>(data));
  GError* err = nullptr;
  cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), res, &err);
  if (!surface) {
    shot->reply->finish(Outcome::failure("E_TEST", err ? err->message : "no snapshot"));
    if (err) g_error_free(err);
    return;
  }
  const bool written = cairo_surface_write_to_png(surface, shot->path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  shot->reply->finish(Outcome::success(written));
}

void onPrinted(WebKitPrintOperation*, gpointer) { ++state().printsDone; }

/** With BV_TEST_PRINT_DIR a print goes, with no print box, to the next
 *  print-N.pdf there on the paper the box would have offered, as the box's
 *  "Print to File" writes it. */
gboolean onPrint(WebKitWebView*, WebKitPrintOperation* op, gpointer) {
  const char* dir = env("BV_TEST_PRINT_DIR");
  if (!dir) return FALSE;
  const std::string path = std::string(dir) + "/print-" + std::to_string(++state().printsStarted) + ".pdf";
  GtkPrintSettings* settings = gtk_print_settings_new();
  gtk_print_settings_set_printer(settings, "Print to File");
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
  char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
  g_free(uri);
  webkit_print_operation_set_print_settings(op, settings);
  g_object_unref(settings);
  g_signal_connect(op, "finished", G_CALLBACK(onPrinted), nullptr);
  webkit_print_operation_print(op);
  return TRUE;
}

}  // namespace

std::string appId(const std::string& configured) {
  const char* id = env("BV_TEST_APP_ID");
  return id && *id ? id : configured;
}

void readOptions(int argc, char** argv) {
  TestState& s = state();
  for (int i = 1; i + 1 < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--test") s.script = argv[++i];
    else if (a == "--page") s.page = argv[++i];
    else if (a == "--timeout") s.timeoutS = std::atoi(argv[++i]);
  }
  if (const char* files = env("BV_TEST_MACHINE_ID_FILES")) {
    std::stringstream list(files);
    for (std::string f; std::getline(list, f, ':');) s.machineIdFiles.push_back(f);
    for (const std::string& f : s.machineIdFiles) s.machineIdPtrs.push_back(f.c_str());
  }
}

bool holdWindow(std::function<void()> make) {
  if (!env("BV_TEST_WINDOW_HOLD")) return false;
  // The test lets the window come with SIGUSR1, once it has done what it
  // meant to do while this instance was still starting.
  state().makeWindow = std::move(make);
  g_unix_signal_add(SIGUSR1, releaseWindow, nullptr);
  // Tells the test this instance owns the guard and is still starting.
  std::printf("starting\n");
  std::fflush(stdout);
  return true;
}

std::string startUri(const std::string& normal) {
  return state().page.empty() ? normal : "app://main" + state().page;
}

void windowReady(Host& host) {
  TestState& s = state();
  WebKitSettings* settings = webkit_web_view_get_settings(host.view);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
  g_signal_connect(host.view, "print", G_CALLBACK(onPrint), nullptr);
  if (s.script.empty()) return;
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(host.view);
  const std::string source = readFile(s.script);
  const char* allow[] = {"app://main/*", nullptr};
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  g_timeout_add_seconds(static_cast<guint>(s.timeoutS), onTimeout, nullptr);
}

void handedOver() { ++state().handovers; }

void mainFrameHeld() { ++state().mainFrameHeld; }

void navigationRefused(const std::string& uri) { state().refused.push_back(uri); }

void dialogShown(GtkDialog* dialog, bool fileChooser) {
  ++state().dialogsOpen;
  g_signal_connect(dialog, "destroy", G_CALLBACK(onDialogGone), nullptr);
  const bool answer = fileChooser ? env("BV_TEST_SAVE_ANSWER") != nullptr : env("BV_TEST_MESSAGE_ANSWER") != nullptr;
  if (!answer) return;
  const char* delay = env(fileChooser ? "BV_TEST_SAVE_DELAY_MS" : "BV_TEST_MESSAGE_DELAY_MS");
  auto* a = new Answer{GTK_DIALOG(g_object_ref(dialog)), fileChooser};
  // "asked": the box stays open until the page calls test.answer.
  if (delay && std::string(delay) == "asked") held().push_back(a);
  else g_timeout_add_full(G_PRIORITY_DEFAULT, delay ? std::atoi(delay) : 300, answerDialog, a, freeAnswer);
}

std::span<const char* const> machineIdFiles(std::span<const char* const> normal) {
  const TestState& s = state();
  if (s.machineIdFiles.empty()) return normal;
  return s.machineIdPtrs;
}

bool captureOpen(const std::string& url) {
  const char* log = env("BV_TEST_OPEN_LOG");
  if (!log) return false;
  std::ofstream(log, std::ios::app) << url << "\n";
  return true;
}

int exitStatus(int normal) { return state().exitStatus >= 0 ? state().exitStatus : normal; }

std::function<void()> writeStall(const std::string& name) {
  const char* stall = env("BV_TEST_WRITE_STALL");
  if (!stall || name != stall) return {};
  return [name] {
    // The test kills the host on this line; the worker never goes on.
    std::printf("write-stalled %s\n", name.c_str());
    std::fflush(stdout);
    for (;;) ::pause();
  };
}

bool testMethod(Host& host, const Request& req, const Reply& reply) {
  TestState& s = state();
  if (req.method == "test.result") {
    int passed = req.params.value("passed", 0), failed = req.params.value("failed", 0);
    for (const Json& line : req.params.value("lines", Json::array()))
      std::printf("%s\n", line.is_string() ? line.get<std::string>().c_str() : line.dump().c_str());
    std::printf("%d passed, %d failed\n", passed, failed);
    std::fflush(stdout);
    s.exitStatus = failed == 0 && passed > 0 ? 0 : 1;
    reply->finish(Outcome::success(nullptr));
    // Leaves through the window's own close path.
    if (host.window && !req.params.value("stayOpen", false)) gtk_window_close(host.window);
    return true;
  }
  if (req.method == "test.state") {
    reply->finish(Outcome::success({{"handovers", s.handovers}, {"mainFrameHeld", s.mainFrameHeld}, {"dialogsOpen", s.dialogsOpen},
                                    {"refused", s.refused}, {"printed", s.printsDone}, {"window", windowState(host)}}));
    return true;
  }
  if (req.method == "test.resize") {
    // The new size arrives later; the page watches test.state for it.
    gtk_window_resize(host.window, req.params.value("width", 100), req.params.value("height", 100));
    reply->finish(Outcome::success(nullptr));
    return true;
  }
  if (req.method == "test.answer") {
    if (held().empty()) {
      reply->finish(Outcome::failure("E_TEST", "no box is waiting"));
      return true;
    }
    Answer* a = held().front();
    held().pop_front();
    answerDialog(a);
    freeAnswer(a);
    reply->finish(Outcome::success(nullptr));
    return true;
  }
  if (req.method == "test.close") {
    reply->finish(Outcome::success(nullptr));
    gtk_window_close(host.window);
    return true;
  }
  if (req.method == "test.shot") {
    if (!host.view) {
      reply->finish(Outcome::failure("E_TEST", "no window"));
      return true;
    }
    webkit_web_view_get_snapshot(host.view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr, onSnapshot,
                                 new Shot{reply, req.params.value("path", "")});
    return true;
  }
  if (req.method == "test.env") {
    const std::string name = req.params.value("name", "");
    const char* value = name.starts_with("BV_TEST_") ? env(name.c_str()) : nullptr;
    reply->finish(Outcome::success(value ? Json(value) : Json(nullptr)));
    return true;
  }
  if (req.method == "test.log") {
    std::printf("%s\n", req.params.value("line", "").c_str());
    std::fflush(stdout);
    reply->finish(Outcome::success(nullptr));
    return true;
  }
  return false;
}

}  // namespace bv::host::hooks
