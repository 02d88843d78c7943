#pragma once
// What the host is built from: its identity, the one window, the folders,
// the link opener's hosts and the asset table by path. Made once at start.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "assets.h"

namespace bv::host {

struct WindowConfig {
  std::string label = "main";
  std::string title = "Brelvano Pro";
  int width = 1280;      ///< logical pixels when restored from maximised
  int height = 860;
  int minWidth = 380;    ///< logical pixels
  int minHeight = 560;
  bool maximised = true;  ///< state at start
};

struct AppContext {
  std::string productName = "Brelvano Pro";
  std::string executable = "brelvano-pro";
  std::string packageName = "brelvano";
  std::string version;                             ///< the page's APP_VERSION
  std::string description = "محسّن قص الألواح";
  std::string appId;                               ///< names the folders and the single-instance guard
  WindowConfig window;
  std::filesystem::path dataDir;      ///< the page's files (stock, orders, backups)
  std::filesystem::path webDataDir;   ///< the web engine's storage (local storage survives restarts)
  std::filesystem::path webCacheDir;  ///< the web engine's cache
  std::filesystem::path runtimeDir;   ///< the single-instance socket when there is no session bus
  std::vector<std::string> openerHosts;            ///< https hosts the link opener may open
  std::map<std::string, const Asset*> assets;      ///< by request path
};

/** Builds the context on a thread of its own with an 8 MiB stack and waits
 *  for it. A thread that cannot be made is fatal; a context that cannot be
 *  built ends the process with one line and exit code 101. */
AppContext buildContext();

}  // namespace bv::host
