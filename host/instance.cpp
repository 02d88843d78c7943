/*
 * Lets one process own the window and makes later starts pass on their folder and arguments, then
 * end. setUpGuard registers a GApplication, and with a session bus the bus decides who is first.
 * Without a bus a file lock decides, and a Unix socket carries the hand-over. Both ways end in
 * focusMainWindow inside the running process.
 */
#include "instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "host.h"
#include "test_hooks.h"
#include "window.h"

namespace bv::host {

namespace {

// A refused start looks for the running one for about a second.
constexpr int kConnectTries = 40;
// 40 tries with a 25 ms pause after each failure wait 1000 ms, plus the time the connection
// attempts take.
constexpr int kConnectPauseMs = 25;
constexpr guint kSendTimeoutS = 10;
// The limit is tested after each block of up to 4096 bytes is added, so a payload can reach 65536
// + 4096 = 69632 bytes before reading stops.
constexpr gsize kMaxHandover = 64 * 1024;

// Runs in the first process, both for its own start and for each later one the bus forwards. Only
// the local call makes the window; the returned 0 becomes the exit status of the start that sent
// the command line.
gint onCommandLine(GApplication*, GApplicationCommandLine* cmdline, gpointer) {
  Host& host = theHost();
  if (g_application_command_line_get_is_remote(cmdline)) {
    gint argc = 0;
    gchar** argv = g_application_command_line_get_arguments(cmdline, &argc);
    // Copied into strings because the array is freed on the next line.
    std::vector<std::string> args(argv, argv + argc);
    g_strfreev(argv);
    const gchar* cwd = g_application_command_line_get_cwd(cmdline);
    focusMainWindow(host, args, cwd ? cwd : "");
    return 0;
  }
  startMainWindow(host);
  return 0;
}

std::string socketPath(const Host& host) { return (host.ctx.runtimeDir / (host.ctx.appId + ".sock")).string(); }

gboolean onIncoming(GSocketService*, GSocketConnection* conn, GObject*, gpointer) {
  GSocket* socket = g_socket_connection_get_socket(conn);
  // The reads below wait for data, so a peer that connects and then stays silent is given up after
  // 2 seconds. What arrived until then is still used.
  g_socket_set_timeout(socket, 2);
  std::string payload;
  char buf[4096];
  GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(conn));
  for (;;) {
    gssize n = g_input_stream_read(in, buf, sizeof buf, nullptr, nullptr);
    if (n <= 0) break;
    payload.append(buf, static_cast<std::size_t>(n));
    if (payload.size() > kMaxHandover) break;
  }
  // The folder first, then the arguments, each ended by NUL.
  std::vector<std::string> parts;
  // "/home/u", NUL, "brelvano-pro", NUL gives two parts, the folder and one argument. Bytes after
  // the last NUL are an unfinished part and are dropped.
  std::size_t start = 0;
  for (std::size_t i = 0; i < payload.size(); ++i) {
    if (payload[i] == '\0') {
      parts.emplace_back(payload, start, i - start);
      start = i + 1;
    }
  }
  const std::string cwd = parts.empty() ? "" : parts.front();
  if (!parts.empty()) parts.erase(parts.begin());
  // An empty payload still brings the window forward, since the connection alone shows that
  // someone started the program again.
  focusMainWindow(theHost(), parts, cwd);
  return TRUE;
}

/** Takes the lock; the holder listens on the socket. */
bool holdSocketGuard(Host& host) {
  std::error_code ec;
  std::filesystem::create_directories(host.ctx.runtimeDir, ec);
  const std::string lock = (host.ctx.runtimeDir / (host.ctx.appId + ".lock")).string();
  int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  // LOCK_NB makes a held lock fail at once instead of waiting. A lock file that cannot be opened
  // also counts as not being first.
  if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (fd >= 0) ::close(fd);
    return false;
  }
  // The descriptor stays open, and the lock held, until the process ends.
  const std::string path = socketPath(host);
  ::unlink(path.c_str());
  GSocketService* service = g_socket_service_new();
  GSocketAddress* address = g_unix_socket_address_new(path.c_str());
  GError* err = nullptr;
  if (!g_socket_listener_add_address(G_SOCKET_LISTENER(service), address, G_SOCKET_TYPE_STREAM,
                                     G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, &err)) {
    // Without the socket a later start cannot hand over; this one still runs.
    g_printerr("brelvano-pro: single-instance socket %s: %s\n", path.c_str(), err->message);
    g_error_free(err);
  }
  g_object_unref(address);
  g_signal_connect(service, "incoming", G_CALLBACK(onIncoming), nullptr);
  g_socket_service_start(service);
  return true;
}

// Writes the form onIncoming reads: the folder, then each argument including the program name. The
// last item needs its NUL too, or the reader would drop it.
void handOverBySocket(Host& host, int argc, char** argv) {
  std::string payload;
  char* cwd = g_get_current_dir();
  payload.append(cwd).push_back('\0');
  g_free(cwd);
  for (int i = 0; i < argc; ++i) payload.append(argv[i]).push_back('\0');
  GSocketClient* client = g_socket_client_new();
  g_socket_client_set_timeout(client, kSendTimeoutS);
  GSocketAddress* address = g_unix_socket_address_new(socketPath(host).c_str());
  // The holder takes the lock before it listens, so a start that comes in between finds no socket
  // yet and must try again.
  for (int i = 0; i < kConnectTries; ++i) {
    GSocketConnection* conn = g_socket_client_connect(client, G_SOCKET_CONNECTABLE(address), nullptr, nullptr);
    if (conn) {
      GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(conn));
      g_output_stream_write_all(out, payload.data(), payload.size(), nullptr, nullptr, nullptr);
      g_io_stream_close(G_IO_STREAM(conn), nullptr, nullptr);
      g_object_unref(conn);
      break;
    }
    g_usleep(kConnectPauseMs * 1000);
  }
  g_object_unref(address);
  g_object_unref(client);
}

}  // namespace

Start setUpGuard(Host& host, int argc, char** argv) {
  // This flag makes GApplication deliver starts, local and forwarded, through the "command-line"
  // signal.
  host.app = g_application_new(host.ctx.appId.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE);
  g_signal_connect(host.app, "command-line", G_CALLBACK(onCommandLine), nullptr);
  GError* err = nullptr;
  // Registering here, before the application runs, is what makes the remote test below meaningful.
  if (!g_application_register(host.app, nullptr, &err)) {
    std::fprintf(stderr, "تعذّر تشغيل التطبيق: %s\n", err->message);
    std::abort();
  }
  if (g_application_get_is_remote(host.app)) {
    // Hands over the arguments and folder; the running instance answers 0.
    g_application_run(host.app, argc, argv);
    return Start::HandedOver;
  }
  // Without a session bus GApplication cannot see other instances and each process looks like the
  // first, so the lock has to decide.
  if (!g_application_get_dbus_connection(host.app) && !holdSocketGuard(host)) {
    handOverBySocket(host, argc, argv);
    return Start::HandedOver;
  }
  // No window exists yet at this point; onCommandLine makes it once the application is run.
  return Start::First;
}

void focusMainWindow(Host& host, const std::vector<std::string>&, const std::string&) {
  hooks::handedOver();
  // The window is null before it is made and after it closes, and then there is nothing to bring
  // forward.
  if (!host.window) return;
  // Each step on its own: un-minimise, show, focus.
  gtk_window_deiconify(host.window);
  gtk_widget_show(GTK_WIDGET(host.window));
  gtk_window_present(host.window);
}

}  // namespace bv::host
