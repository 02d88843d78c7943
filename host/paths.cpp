/*
 * Turns a path given by the page into a disk path or a coded refusal. FileScope::resolve picks one
 * of two ways: application data paths are split into names and walked under the root, with links
 * checked, while other paths must be absolute and match a granted entry exactly. Grants and
 * lookups share one set under a mutex.
 */
#include "paths.h"

#include <algorithm>
#include <system_error>

namespace bv::host {
namespace fs = std::filesystem;

namespace {

Mapped refused(std::string code, std::string detail) {
  Mapped m;
  m.code = std::move(code);
  m.detail = std::move(detail);
  return m;
}

// Compares whole path components, not characters, so "/data2" is not within "/data". The base
// counts as within itself.
bool within(const fs::path& base, const fs::path& p) {
  auto [b, q] = std::mismatch(base.begin(), base.end(), p.begin(), p.end());
  return b == base.end();
}

}  // namespace

Mapped splitRelative(std::string_view rel, std::vector<std::string>& names) {
  names.clear();
  if (rel.find('\0') != std::string_view::npos) return refused("E_PATH_INVALID", "path holds a NUL byte");
  if (!rel.empty() && (rel.front() == '/' || rel.front() == '\\'))
    return refused("E_PATH_ABSOLUTE", "an absolute path needs no base folder");
  std::string name;
  // Ends the current name. It runs at each separator and once more after the loop, since the last
  // name has none behind it: "a//./b" gives "a" and "b".
  auto flush = [&]() -> bool {
    if (name == "..") return false;
    if (!name.empty() && name != ".") names.push_back(name);
    name.clear();
    return true;
  };
  for (char c : rel) {
    if (c == '/' || c == '\\') {
      if (!flush()) return refused("E_PATH_PARENT", "\"..\" is not allowed");
    } else {
      name.push_back(c);
    }
  }
  if (!flush()) return refused("E_PATH_PARENT", "\"..\" is not allowed");
  Mapped ok;
  ok.ok = true;
  return ok;
}

bool namesFile(std::string_view path) {
  const std::size_t cut = path.find_last_of("/\\");
  const std::string_view last = cut == std::string_view::npos ? path : path.substr(cut + 1);
  return !last.empty() && last != "." && last != "..";
}

Mapped mapUnder(const fs::path& root, std::string_view rel) {
  std::vector<std::string> names;
  Mapped split = splitRelative(rel, names);
  if (!split.ok) return split;
  std::error_code ec;
  // Links in the root itself are resolved here, because link targets are compared below in their
  // resolved form. The weak variant accepts a root that does not exist yet.
  const fs::path base = fs::weakly_canonical(root, ec);
  if (ec) return refused("E_IO", "data folder: " + ec.message());
  // Walk the existing part of the path; a link must stay inside the folder.
  // Past the first missing name nothing exists, so nothing can be a link.
  fs::path lexical = base;
  bool exists = true;
  for (const std::string& name : names) {
    lexical /= name;
    if (!exists) continue;
    // Looks at the entry itself rather than at what a link points to. A missing name is tested
    // before ec, as it may be reported there too.
    fs::file_status st = fs::symlink_status(lexical, ec);
    if (st.type() == fs::file_type::not_found) {
      exists = false;
      continue;
    }
    if (ec) return refused("E_IO", ec.message());
    if (st.type() == fs::file_type::symlink) {
      // Follows a chain of links to its final target, so a link to a link is judged by where it
      // ends.
      fs::path target = fs::canonical(lexical, ec);
      if (ec) return refused("E_PATH_OUTSIDE", "a link on the path leads nowhere");
      if (!within(base, target)) return refused("E_PATH_OUTSIDE", "a link on the path leads outside the data folder");
    }
  }
  Mapped ok;
  ok.ok = true;
  ok.path = lexical;
  return ok;
}

void FileScope::grant(const std::string& absolute) {
  std::lock_guard lock(mutex_);
  // Normalised the same way as the key in resolve; the two must stay alike or a granted path would
  // not be found.
  granted_.insert(fs::path(absolute).lexically_normal().string());
}

Mapped FileScope::resolve(std::string_view path, bool appData) const {
  if (appData) return mapUnder(root_, path);
  if (path.find('\0') != std::string_view::npos) return refused("E_PATH_INVALID", "path holds a NUL byte");
  fs::path p{std::string(path)};
  if (!p.is_absolute()) return refused("E_SCOPE", "a relative path needs the AppData base folder");
  // Must come before normalising, which would fold ".." away and let "/a/b/../c" match a grant for
  // "/a/c".
  for (const auto& part : p)
    if (part == "..") return refused("E_PATH_PARENT", "\"..\" is not allowed");
  const std::string key = p.lexically_normal().string();
  std::lock_guard lock(mutex_);
  if (!granted_.count(key)) return refused("E_SCOPE", "path was not picked in a dialog during this run");
  Mapped ok;
  ok.ok = true;
  ok.path = key;
  return ok;
}

}  // namespace bv::host
