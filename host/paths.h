#pragma once
// Which files the page may touch. Paths from the page are relative to the
// application data folder; the only absolute paths allowed are those the
// user picked in a save or open dialog during this run, each exactly.
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace bv::host {

/** A page path mapped onto the disk, or the coded reason it was refused. */
struct Mapped {
  bool ok = false;
  std::filesystem::path path;  ///< absolute, when ok
  std::string code;            ///< E_PATH_… or E_SCOPE, when refused
  std::string detail;
};

/** Splits a relative page path into its names: "/" and "\" separate, empty
 *  names and "." are dropped. Refuses an absolute path (E_PATH_ABSOLUTE), a
 *  ".." name (E_PATH_PARENT) and a NUL byte (E_PATH_INVALID). "" names the
 *  folder itself. */
Mapped splitRelative(std::string_view rel, std::vector<std::string>& names);

/** True when the path's last name is a file name: not empty (a trailing
 *  "/" or "\"), not "." and not "..". Reads and writes of a file need one,
 *  so "stock.bvstock/" never stands for the file. */
bool namesFile(std::string_view path);

/** `rel` under `root`, refusing also a link on the way that leads outside
 *  the root or nowhere (E_PATH_OUTSIDE). The root need not exist yet. */
Mapped mapUnder(const std::filesystem::path& root, std::string_view rel);

/** The application data folder plus the paths granted by the dialogs.
 *  Shared by the worker threads that serve file requests. */
class FileScope {
 public:
  explicit FileScope(std::filesystem::path root) : root_(std::move(root)) {}
  const std::filesystem::path& root() const { return root_; }

  /** Adds one absolute path picked in a dialog, for the rest of the run. */
  void grant(const std::string& absolute);

  /** A page path: relative with `appData` set, or absolute and granted
   *  (E_SCOPE otherwise). */
  Mapped resolve(std::string_view path, bool appData) const;

 private:
  std::filesystem::path root_;
  mutable std::mutex mutex_;
  std::set<std::string> granted_;
};

}  // namespace bv::host
