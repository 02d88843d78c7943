/*
 * Replaces a file through a temporary one in the same folder: create, set the mode, write in two
 * halves, flush, close, rename, flush the folder. The order carries the guarantee, since the
 * target's name must not point at bytes that are not on disk yet. The naming pattern and its test,
 * isReplaceTemp, describe the same form and have to change together.
 */
#include "replace_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace bv::host {

namespace {

// A write may take fewer bytes than asked or be interrupted by a signal, so the loop goes on from
// the bytes already done.
bool writeSpan(int fd, const char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

/** Flushes the folder entry of a rename; a folder that cannot be opened
 *  read-only for this reports its errno. */
int syncFolder(const std::filesystem::path& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  int err = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  // Some file systems cannot flush a folder; the rename is still done.
  return err == EINVAL || err == ENOTSUP ? 0 : err;
}

}  // namespace

std::string replaceTempPattern(const std::string& name) { return "." + name + ".tmp-XXXXXX"; }

bool isReplaceTemp(std::string_view name) {
  constexpr std::string_view kMark = ".tmp-";
  constexpr std::size_t kRandom = 6;
  // The leading dot, at least one character of the file's own name, the mark.
  if (name.size() < 2 + kMark.size() + kRandom || name.front() != '.') return false;
  // The shortest name accepted has 13 characters, such as ".a.tmp-Ab3xY9".
  const std::string_view random = name.substr(name.size() - kRandom);
  const bool letters = std::all_of(random.begin(), random.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  });
  return letters && name.substr(name.size() - kRandom - kMark.size(), kMark.size()) == kMark;
}

ReplaceResult replaceFile(const std::filesystem::path& path, std::string_view bytes,
                          const std::function<void()>& midway) {
  const std::filesystem::path dir = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  const std::string pattern = (dir / replaceTempPattern(path.filename().string())).string();
  // mkostemp writes the random characters into its argument, so it needs a writable buffer ending
  // in NUL.
  std::vector<char> temp(pattern.begin(), pattern.end());
  temp.push_back('\0');

  mode_t mode = 0644;
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) mode = st.st_mode & 07777;

  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return {errno, "create"};
  // Takes errno as an argument, so its value is saved before close and unlink can change it.
  auto fail = [&](int err, const char* step) {
    if (fd >= 0) ::close(fd);
    ::unlink(temp.data());
    return ReplaceResult{err, step};
  };
  // mkostemp creates the file with mode 0600; fchmod sets the wanted bits without regard to the
  // umask.
  if (::fchmod(fd, mode) != 0) return fail(errno, "create");

  const std::size_t half = bytes.size() / 2;
  if (!writeSpan(fd, bytes.data(), half)) return fail(errno, "write");
  if (midway) midway();
  if (!writeSpan(fd, bytes.data() + half, bytes.size() - half)) return fail(errno, "write");
  if (::fsync(fd) != 0) return fail(errno, "flush");
  int closed = ::close(fd);
  // Cleared even when close failed, so that fail does not close the descriptor a second time.
  fd = -1;
  if (closed != 0) return fail(errno, "flush");
  if (::rename(temp.data(), path.c_str()) != 0) return fail(errno, "rename");
  // Returns without fail: after the rename the temporary name is gone and the new content is in
  // place.
  if (int err = syncFolder(dir)) return {err, "folder"};
  return {};
}

}  // namespace bv::host
