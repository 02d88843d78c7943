#pragma once
// One running instance per user. The guard is the application's name on the
// session bus; where no bus can be reached, a lock file and a socket in the
// user's runtime folder stand in (GApplication alone would silently let a
// second instance open its own window).
#include <string>
#include <vector>

namespace bv::host {
struct Host;

enum class Start {
  First,       ///< this process runs the window
  HandedOver,  ///< another instance runs; it was told, this process ends with 0
};

/** Sets up the guard first of all services. */
Start setUpGuard(Host& host, int argc, char** argv);

/** Called in the running instance for a refused start; the handed-over
 *  arguments and folder are not used. */
void focusMainWindow(Host& host, const std::vector<std::string>& args, const std::string& cwd);

}  // namespace bv::host
