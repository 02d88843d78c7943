#include "leftovers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "replace_file.h"

namespace bv::host {

namespace {
namespace fs = std::filesystem;

/** Sweeps the open folder `fd` (taken over and closed); `enter` lets it go
 *  one level further down. */
void sweep(int fd, const fs::path& shown, bool enter, std::vector<std::string>& failed) {
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return;
  }
  // Listed first: removing entries while reading may skip some.
  std::vector<std::string> names;
  while (dirent* e = ::readdir(dir)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  for (const std::string& name : names) {
    const bool temp = isReplaceTemp(name);
    struct stat st;
    if ((!temp && !enter) || ::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (temp && S_ISREG(st.st_mode)) {
      if (::unlinkat(fd, name.c_str(), 0) != 0 && errno != ENOENT)
        failed.push_back((shown / name).string() + ": " + std::strerror(errno));
    } else if (enter && S_ISDIR(st.st_mode)) {
      // O_NOFOLLOW: a folder swapped for a link since the look is not entered.
      int sub = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub >= 0) sweep(sub, shown / name, false, failed);
    }
  }
  ::closedir(dir);
}

}  // namespace

std::vector<std::string> removeLeftoverTemps(const fs::path& dataDir) {
  std::vector<std::string> failed;
  // The data folder itself is taken as the file service takes it, a link
  // included: the writes went wherever it leads.
  int fd = ::open(dataDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) sweep(fd, dataDir, true, failed);
  return failed;
}

}  // namespace bv::host
