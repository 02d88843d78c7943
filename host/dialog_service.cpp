/*
 * Shows GTK message boxes and file choosers and answers the page once the user closes them.
 * message and chooser check the parameters, move the reply into a heap-allocated Pending tied to
 * the dialog's "response" signal, and return without waiting. onResponse later sends the answer
 * and destroys the dialog, which also releases the Pending. open and save differ only in the
 * action they give to chooser.
 */
#include "dialog_service.h"

#include <filesystem>
#include <string>
#include <vector>

#include "host.h"
#include "test_hooks.h"

namespace bv::host::dialogs {

namespace {

struct Filter {
  std::string name;
  std::vector<std::string> extensions;
};

/** Reads `filters`; false (and an E_BAD_PARAMS answer) when malformed. */
bool readFilters(const Json& params, std::vector<Filter>& out, const Reply& reply) {
  auto it = params.find("filters");
  // Missing or null filters are fine and leave the list empty, so the chooser then offers no
  // filter at all.
  if (it == params.end() || it->is_null()) return true;
  // This sends the refusal itself, so a caller that gets false must return without finishing the
  // reply again.
  auto bad = [&] {
    reply->finish(Outcome::failure("E_BAD_PARAMS", "filters must be a list of {name, extensions}"));
    return false;
  };
  if (!it->is_array()) return bad();
  for (const Json& f : *it) {
    if (!f.is_object() || !f.contains("name") || !f["name"].is_string() || !f.contains("extensions") ||
        !f["extensions"].is_array())
      return bad();
    Filter filter{f["name"].get<std::string>(), {}};
    for (const Json& e : f["extensions"]) {
      if (!e.is_string()) return bad();
      filter.extensions.push_back(e.get<std::string>());
    }
    out.push_back(std::move(filter));
  }
  return true;
}

/** "*.csv" matching CSV, csv and Csv alike. */
std::string anyCasePattern(const std::string& ext) {
  // Each letter becomes a two-letter set and other characters stay as they are: "csv" gives
  // "*.[cC][sS][vV]" and "7z" gives "*.7[zZ]". The ASCII functions leave bytes outside ASCII
  // unchanged, whatever the locale.
  std::string p = "*.";
  for (char c : ext) {
    const char lo = g_ascii_tolower(c), up = g_ascii_toupper(c);
    if (lo == up) {
      p.push_back(c);
    } else {
      p += '[';
      p += lo;
      p += up;
      p += ']';
    }
  }
  return p;
}

/** Holds the page's answer while a dialog is open. */
struct Pending {
  Reply reply;
  bool okCancel = false;
  bool chooser = false;
};

// Runs when the signal's closure is released, whether the user answered or the dialog went away
// with its parent window. In the second case the reply is still unanswered, and dropping its last
// reference makes PendingReply answer E_ABORTED.
void destroyPending(gpointer p, GClosure*) { delete static_cast<Pending*>(p); }

void onResponse(GtkDialog* dialog, gint response, gpointer data) {
  auto* p = static_cast<Pending*>(data);
  if (p->chooser) {
    if (response == GTK_RESPONSE_ACCEPT) {
      char* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
      if (file) {
        // The grant comes before the answer, so the path is already in scope when the page uses it
        // in its next request.
        theHost().scope->grant(file);
        p->reply->finish(Outcome::success(std::string(file)));
        g_free(file);
      } else {
        p->reply->finish(Outcome::failure("E_DIALOG", "no local file was picked"));
      }
    } else {
      // Cancelling is a normal outcome, not a failure: the page gets null.
      p->reply->finish(Outcome::success(nullptr));
    }
  } else {
    // Closing the box without a button, for example with Escape, arrives as a response that is
    // neither OK nor CANCEL. A box with only OK counts that as "Ok"; a box with two buttons counts
    // it as "Cancel".
    const bool ok = response == GTK_RESPONSE_OK || (!p->okCancel && response != GTK_RESPONSE_CANCEL);
    p->reply->finish(Outcome::success(ok ? "Ok" : "Cancel"));
  }
  // The answer is given; the closure's destroy notify frees the holder.
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

void chooser(Host& host, const Request& req, Reply reply, GtkFileChooserAction action) {
  std::vector<Filter> filters;
  // readFilters has already answered when it returns false.
  if (!readFilters(req.params, filters, reply)) return;
  if (!host.window) return reply->finish(Outcome::failure("E_DIALOG", "the window is not there"));
  const bool saving = action == GTK_FILE_CHOOSER_ACTION_SAVE;
  const std::string title = textParam(req.params, "title").value_or(saving ? "Save" : "Open");
  GtkWidget* dialog = gtk_file_chooser_dialog_new(title.c_str(), host.window, action, "_Cancel", GTK_RESPONSE_CANCEL,
                                                  saving ? "_Save" : "_Open", GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* fc = GTK_FILE_CHOOSER(dialog);
  // The answer is a local file name, so places that have none are kept out of the choice.
  gtk_file_chooser_set_local_only(fc, TRUE);
  if (saving) gtk_file_chooser_set_do_overwrite_confirmation(fc, TRUE);
  // defaultPath: a file name, or a folder, a separator and a file name.
  if (auto def = textParam(req.params, "defaultPath"); def && !def->empty()) {
    // "/home/u/stock.csv" sets the folder to "/home/u" and, when saving, the name to "stock.csv".
    // A bare "stock.csv" has no parent and sets only the name. An open dialog uses the folder
    // alone.
    std::filesystem::path p(*def);
    if (p.has_parent_path() && p.is_absolute() && std::filesystem::is_directory(p.parent_path()))
      gtk_file_chooser_set_current_folder(fc, p.parent_path().c_str());
    if (saving) {
      gtk_file_chooser_set_current_name(fc, p.filename().c_str());
    }
  }
  for (const Filter& f : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    // Patterns within one filter are alternatives, so a file that matches one of them is shown.
    for (const std::string& e : f.extensions) gtk_file_filter_add_pattern(filter, anyCasePattern(e).c_str());
    gtk_file_chooser_add_filter(fc, filter);
  }
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
  // The closure now owns the Pending and frees it through destroyPending; nothing here may delete
  // it or use the moved reply.
  g_signal_connect_data(dialog, "response", G_CALLBACK(onResponse), new Pending{std::move(reply), false, true},
                        destroyPending, GConnectFlags(0));
  // Showing the dialog instead of running it avoids a nested main loop, and the function returns
  // while the dialog is open.
  gtk_widget_show(dialog);
  hooks::dialogShown(GTK_DIALOG(dialog), true);
}

}  // namespace

void message(Host& host, const Request& req, Reply reply) {
  auto text = textParam(req.params, "message");
  if (!text) return reply->finish(Outcome::failure("E_BAD_PARAMS", "message must be a text"));
  const std::string buttons = textParam(req.params, "buttons").value_or("Ok");
  if (buttons != "Ok" && buttons != "OkCancel")
    return reply->finish(Outcome::failure("E_BAD_PARAMS", "buttons must be Ok or OkCancel"));
  const std::string kind = textParam(req.params, "kind").value_or("info");
  // A warning or error kind wins over the buttons. Any other kind, known or not, gives a question
  // icon for OkCancel and an info icon for Ok.
  const GtkMessageType type = kind == "warning" ? GTK_MESSAGE_WARNING
                              : kind == "error" ? GTK_MESSAGE_ERROR
                              : buttons == "OkCancel" ? GTK_MESSAGE_QUESTION
                                                      : GTK_MESSAGE_INFO;
  if (!host.window) return reply->finish(Outcome::failure("E_DIALOG", "the window is not there"));
  const bool okCancel = buttons == "OkCancel";
  // The page's text is passed as an argument to "%s", so a percent sign in it is shown and not
  // read as a format.
  GtkWidget* dialog = gtk_message_dialog_new(host.window, GTK_DIALOG_DESTROY_WITH_PARENT, type,
                                             okCancel ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK, "%s", text->c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), textParam(req.params, "title").value_or(host.ctx.productName).c_str());
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  g_signal_connect_data(dialog, "response", G_CALLBACK(onResponse), new Pending{std::move(reply), okCancel, false},
                        destroyPending, GConnectFlags(0));
  gtk_widget_show(dialog);
  hooks::dialogShown(GTK_DIALOG(dialog), false);
}

void open(Host& host, const Request& req, Reply reply) {
  chooser(host, req, std::move(reply), GTK_FILE_CHOOSER_ACTION_OPEN);
}

void save(Host& host, const Request& req, Reply reply) {
  chooser(host, req, std::move(reply), GTK_FILE_CHOOSER_ACTION_SAVE);
}

}  // namespace bv::host::dialogs
