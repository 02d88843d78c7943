// The release build: no test seams.
#include "test_hooks.h"

namespace bv::host::hooks {

std::string appId(const std::string& configured) { return configured; }
void readOptions(int, char**) {}
// False tells the caller to go ahead without waiting, and `make` is dropped uncalled.
bool holdWindow(std::function<void()>) { return false; }
std::string startUri(const std::string& normal) { return normal; }
void windowReady(Host&) {}
void handedOver() {}
void mainFrameHeld() {}
void navigationRefused(const std::string&) {}
void dialogShown(GtkDialog*, bool) {}
std::span<const char* const> machineIdFiles(std::span<const char* const> normal) { return normal; }
bool captureOpen(const std::string&) { return false; }
int exitStatus(int normal) { return normal; }
// An empty std::function tests false, and calling one throws std::bad_function_call, so it has to
// be checked before it is run.
std::function<void()> writeStall(const std::string&) { return {}; }
bool testMethod(Host&, const Request&, const Reply&) { return false; }

}  // namespace bv::host::hooks
