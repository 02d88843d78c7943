#pragma once
// Seams for the test build (brelvano-pro-test). The release build links the
// empty forms in test_hooks_off.cpp, so none of this exists in it.
#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <span>
#include <string>

#include "envelope.h"

namespace bv::host {
struct Host;
class PendingReply;
using Reply = std::shared_ptr<PendingReply>;

namespace hooks {

/** The application identifier to use (tests give each run its own). */
std::string appId(const std::string& configured);
/** Reads the test options from the command line; false when there are none. */
void readOptions(int argc, char** argv);
/** True when the window waits for the test to let it come (a slow start);
 *  `make` then makes it. */
bool holdWindow(std::function<void()> make);
/** The address the window starts with. */
std::string startUri(const std::string& normal);
/** Called once the window and its web view exist. */
void windowReady(Host& host);
/** Called when another start handed over to this instance. */
void handedOver();
/** The main frame was kept from leaving the app (a load stopped or undone). */
void mainFrameHeld();
/** A navigation or new window the view refused. */
void navigationRefused(const std::string& uri);
/** A dialog the host just showed; tests answer it by timer. */
void dialogShown(GtkDialog* dialog, bool fileChooser);
/** Files that hold the machine id. */
std::span<const char* const> machineIdFiles(std::span<const char* const> normal);
/** True when a test records the address instead of opening it. */
bool captureOpen(const std::string& url);
/** The process exit status once the window closed. */
int exitStatus(int normal);
/** What a write of the file `name` runs halfway through (empty for none):
 *  the test build stops there so that a test can kill the host mid-save. */
std::function<void()> writeStall(const std::string& name);
/** A "test.…" method; false when the build has none. */
bool testMethod(Host& host, const Request& req, const Reply& reply);

}  // namespace hooks
}  // namespace bv::host
