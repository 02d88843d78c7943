/*
 * Carries requests from the page's script to native handlers and sends one answer back for each.
 * The install step puts a keyed script into the page and listens for its messages; each message is
 * parsed, its sender and key are checked, and its method name is looked up in a table. A handler
 * may answer at once or keep the shared reply and answer later from other work. The key lives for
 * the whole process, and script and check both read it.
 */
#include "bridge.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>

#include "bridge_js.h"
#include "compat.h"
#include "dialog_service.h"
#include "fs_service.h"
#include "host.h"
#include "machine_id.h"
#include "opener.h"
#include "print_service.h"
#include "test_hooks.h"
#include "url_rules.h"
#include "work.h"

namespace bv::host {

// Takes its own references to the reply and the context, so both outlive the signal handler that
// lent them when a handler answers later.
PendingReply::PendingReply(WebKitScriptMessageReply* reply, JSCContext* context, Json id)
    : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))), id_(std::move(id)) {}

PendingReply::~PendingReply() {
  // Runs when the last shared copy goes away unanswered, so the page's call still settles. The
  // context is released after this because finish builds its value in it.
  if (reply_) finish(Outcome::failure("E_ABORTED", "the request ended without an answer"));
  g_object_unref(context_);
}

void PendingReply::finish(const Outcome& outcome) {
  // One answer per request: a second call aborts here, since the first one clears reply_.
  g_assert(reply_ != nullptr);
  const std::string text = answerText(id_, outcome);
  JSCValue* value = jsc_value_new_string(context_, text.c_str());
  webkit_script_message_reply_return_value(reply_, value);
  g_object_unref(value);
  webkit_script_message_reply_unref(reply_);
  reply_ = nullptr;
}

namespace {

/** The one native command. */
void invokeCommand(Host&, const Request& req, Reply reply) {
  auto cmd = textParam(req.params, "cmd");
  if (!cmd) return reply->finish(Outcome::failure("E_BAD_PARAMS", "cmd must be a text"));
  if (*cmd != "machine_id") return reply->finish(Outcome::failure("E_UNKNOWN_COMMAND", *cmd));
  // Never an error: the page falls back to its browser identity on "".
  runOffMain([] { return Outcome::success(readMachineId(hooks::machineIdFiles(kMachineIdFiles))); },
             [reply](Outcome o) { reply->finish(o); });
}

void appDataDir(Host& host, const Request&, Reply reply) {
  reply->finish(Outcome::success(host.ctx.dataDir.string()));
}

using Handler = void (*)(Host&, const Request&, Reply);

const std::map<std::string_view, Handler>& methods() {
  // Built on the first call. The keys are views of string literals, so they stay valid as long as
  // the table.
  static const std::map<std::string_view, Handler> table = {
      {"core.invoke", invokeCommand},
      {"dialog.message", dialogs::message},
      {"dialog.open", dialogs::open},
      {"dialog.save", dialogs::save},
      {"fs.exists", files::exists},
      {"fs.readTextFile", files::readTextFile},
      {"fs.writeTextFile", files::writeTextFile},
      {"fs.writeFile", files::writeFile},
      {"fs.mkdir", files::mkdir},
      {"fs.readDir", files::readDir},
      {"fs.remove", files::remove},
      {"opener.openUrl", opener::openUrl},
      {"path.appDataDir", appDataDir},
      {"print.paper", print::paper},
  };
  return table;
}

/** This run's key of the bridge script: only the script in the app's top
 *  frame knows it, so a message posted from any other frame is refused. */
std::string& bridgeKey() {
  static std::string key;
  return key;
}

std::string randomKey() {
  unsigned char raw[16];
  std::size_t got = 0;
  // getrandom may return fewer bytes than asked or be interrupted by a signal, so the loop goes on
  // from what it has; any other error ends the process.
  while (got < sizeof raw) {
    const ssize_t n = getrandom(raw + got, sizeof raw - got, 0);
    if (n > 0) got += static_cast<std::size_t>(n);
    else if (errno != EINTR) g_error("no random bytes for the bridge key: %s", g_strerror(errno));
  }
  std::string hex;
  char two[3];
  for (unsigned char b : raw) {
    // Two digits with a leading zero, so 0x0a gives "0a" and 16 bytes always give 32 characters.
    std::snprintf(two, sizeof two, "%02x", b);
    hex += two;
  }
  return hex;
}

/** Only the app's own page in the main frame may call: the window never
 *  shows anything else (navigation is held to app://main, and the bridge
 *  script refuses to run in frames). */
bool senderIsApp(Host& host) {
  const char* uri = host.view ? webkit_web_view_get_uri(host.view) : nullptr;
  // The added slash ends the host name: without it, a longer host that merely begins with the
  // origin would match too.
  return uri && std::string_view(uri).starts_with(std::string(kAppOrigin) + "/");
}

void dispatch(Host& host, const Request& req, const Reply& reply) {
  auto it = methods().find(req.method);
  if (it != methods().end()) return it->second(host, req, reply);
  // When the hook returns true it has taken over the reply, so nothing may be answered here; false
  // falls through to the unknown method error.
  if (req.method.starts_with("test.") && hooks::testMethod(host, req, reply)) return;
  reply->finish(Outcome::failure("E_UNKNOWN_METHOD", req.method));
}

gboolean onMessage(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* raw, gpointer) {
  Host& host = theHost();
  JSCContext* context = jsc_value_get_context(message);
  if (!jsc_value_is_string(message)) {
    Reply(new PendingReply(raw, context, nullptr))->finish(Outcome::failure("E_BAD_ENVELOPE", "not a text"));
    return TRUE;
  }
  char* text = jsc_value_to_string(message);
  Parsed parsed = parseRequest(text);
  g_free(text);
  Reply reply = std::make_shared<PendingReply>(raw, context, parsed.id);
  // The sender is checked before parse errors are reported, so another page learns only E_SENDER.
  // A malformed request has no key to compare and gets its parse error below.
  if (!senderIsApp(host) || (parsed.request && parsed.request->key != bridgeKey())) {
    reply->finish(Outcome::failure("E_SENDER", "not the app's page"));
  } else if (!parsed.request) {
    reply->finish(parsed.error);
  } else {
    dispatch(host, *parsed.request, reply);
  }
  return TRUE;
}

}  // namespace

void installBridge(Host&, WebKitUserContentManager* manager) {
  g_signal_connect(manager, "script-message-with-reply-received::host", G_CALLBACK(onMessage), nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "host", nullptr);
  // Made once and reused by later installs, so scripts installed earlier keep a matching key.
  if (bridgeKey().empty()) bridgeKey() = randomKey();
  std::string source = bridgeScript();
  const std::string slot = "__BV_BRIDGE_KEY__";
  // The script must contain the slot: if find fails, replace throws std::out_of_range.
  source.replace(source.find(slot), slot.size(), bridgeKey());
  const char* allow[] = {"app://main/*", nullptr};
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

}  // namespace bv::host
