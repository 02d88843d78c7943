/*
 * Carries out the page's file operations. Each handler checks its parameters and maps the path
 * first, then gives the disk work to a worker, whose Outcome becomes the answer. target and
 * fileTarget send refusals themselves, so a handler that gets nothing back from them just returns.
 * The work lambdas own copies of the path and data and do not depend on the request staying alive.
 */
#include "fs_service.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <glib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "host.h"
#include "replace_file.h"
#include "test_hooks.h"
#include "work.h"

namespace bv::host::files {

namespace {
namespace fs = std::filesystem;

constexpr const char* kAppData = "AppData";

// Maps a system error to the code the page can test; an errno without its own code becomes E_IO.
// Callers must pass errno before another call can change it.
Outcome fromErrno(int err, const std::string& what) {
  const char* code = err == ENOENT ? "E_NOT_FOUND"
                     : (err == EACCES || err == EPERM) ? "E_ACCESS"
                     : err == EEXIST ? "E_EXISTS"
                     : err == ENOTDIR ? "E_NOT_DIR"
                     : err == EISDIR ? "E_IS_DIR"
                     : err == ENOTEMPTY ? "E_NOT_EMPTY"
                     : err == ENOSPC ? "E_DISK_FULL"
                                     : "E_IO";
  return Outcome::failure(code, what + ": " + std::strerror(err));
}

/** The page path of a request mapped onto the disk, or the refusal. */
struct Target {
  Mapped mapped;
  std::string shown;  ///< the page's own path, for messages
};

// An empty result means the reply is already finished, so the caller must not answer again.
std::optional<Target> target(Host& host, const Request& req, const Reply& reply) {
  auto path = textParam(req.params, "path");
  if (!path) {
    reply->finish(Outcome::failure("E_BAD_PARAMS", "path must be a text"));
    return std::nullopt;
  }
  bool appData = false;
  // A missing or null baseDir leaves appData false, and the scope then judges the path without
  // that base folder. Text other than "AppData" is refused, not ignored.
  if (auto it = req.params.find("baseDir"); it != req.params.end() && !it->is_null()) {
    if (!it->is_string() || *it != kAppData) {
      reply->finish(Outcome::failure("E_BAD_PARAMS", "baseDir must be AppData"));
      return std::nullopt;
    }
    appData = true;
  }
  Target t{host.scope->resolve(*path, appData), *path};
  if (!t.mapped.ok) {
    // Messages carry the page's own path and not the mapped one on the disk.
    reply->finish(Outcome::failure(t.mapped.code, *path + ": " + t.mapped.detail));
    return std::nullopt;
  }
  return t;
}

/** A target that must name a file (read or write), not a folder path. */
std::optional<Target> fileTarget(Host& host, const Request& req, const Reply& reply) {
  auto path = textParam(req.params, "path");
  // A missing path passes through here on purpose of order: target below refuses it with the same
  // answer the other handlers give.
  if (path && !namesFile(*path)) {
    reply->finish(Outcome::failure("E_PATH_INVALID", *path + ": a file path must end with a file name"));
    return std::nullopt;
  }
  return target(host, req, reply);
}

void answerLater(const Reply& reply, std::function<Outcome()> work) {
  // The callback holds its own reference to the reply, which keeps the page's promise open until
  // the work is done.
  runOffMain(std::move(work), [reply](Outcome o) { reply->finish(o); });
}

// The page's one write call replaces the whole file; a crash in the middle
// leaves the old text, never a truncated stock file.
Outcome writeAll(const fs::path& path, const std::string& shown, const std::string& bytes) {
  ReplaceResult r = replaceFile(path, bytes, hooks::writeStall(path.filename().string()));
  // r.err is an errno value, with 0 for success.
  if (r.err) return fromErrno(r.err, shown);
  return Outcome::success(nullptr);
}

}  // namespace

void exists(Host& host, const Request& req, Reply reply) {
  auto t = target(host, req, reply);
  if (!t) return;
  answerLater(reply, [t = *t] {
    struct stat st;
    // stat follows symbolic links, so a link whose target is gone counts as not there.
    if (::stat(t.mapped.path.c_str(), &st) == 0) return Outcome::success(true);
    // Only a positive "not there" is false; anything else cannot tell.
    if (errno == ENOENT || errno == ENOTDIR) return Outcome::success(false);
    return fromErrno(errno, t.shown);
  });
}

void readTextFile(Host& host, const Request& req, Reply reply) {
  auto t = fileTarget(host, req, reply);
  if (!t) return;
  answerLater(reply, [t = *t] {
    // O_CLOEXEC keeps the descriptor from leaking into a program started while the file is being
    // read.
    int fd = ::open(t.mapped.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fromErrno(errno, t.shown);
    std::string text;
    char buf[65536];
    for (;;) {
      ssize_t n = ::read(fd, buf, sizeof buf);
      // A signal can interrupt a read before it delivers data; that is no failure, and the read is
      // repeated.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        // close may overwrite errno, so the value is kept first.
        int err = errno;
        ::close(fd);
        return fromErrno(err, t.shown);
      }
      if (n == 0) break;
      // Bytes are collected unchecked; answerText replaces those that are not valid UTF-8 when it
      // writes the answer.
      text.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return Outcome::success(std::move(text));
  });
}

void writeTextFile(Host& host, const Request& req, Reply reply) {
  auto data = textParam(req.params, "data");
  if (!data) return reply->finish(Outcome::failure("E_BAD_PARAMS", "data must be a text"));
  auto t = fileTarget(host, req, reply);
  if (!t) return;
  // The text is moved into the lambda to avoid copying a large file's content here.
  answerLater(reply, [t = *t, data = std::move(*data)] { return writeAll(t.mapped.path, t.shown, data); });
}

void writeFile(Host& host, const Request& req, Reply reply) {
  auto data = textParam(req.params, "data");
  if (!data) return reply->finish(Outcome::failure("E_BAD_PARAMS", "data must be base64 text"));
  // Strict: a text that is not base64 is refused, never written as whatever it decodes to.
  auto bytes = decodeBase64(*data);
  // The data is decoded before the path is looked at, so bad base64 is the error reported when
  // both are wrong.
  if (!bytes) return reply->finish(Outcome::failure("E_BAD_BASE64", "data is not base64 text"));
  auto t = fileTarget(host, req, reply);
  if (!t) return;
  answerLater(reply, [t = *t, bytes = std::move(*bytes)] { return writeAll(t.mapped.path, t.shown, bytes); });
}

void mkdir(Host& host, const Request& req, Reply reply) {
  const bool recursive = flagParam(req.params, "recursive").value_or(false);
  auto t = target(host, req, reply);
  if (!t) return;
  answerLater(reply, [t = *t, recursive] {
    std::error_code ec;
    // The two modes differ on a folder that already exists: create_directories accepts it, while
    // plain mkdir fails with EEXIST and answers E_EXISTS. Plain mkdir also needs the parent to
    // exist, or the answer is E_NOT_FOUND.
    if (recursive) {
      fs::create_directories(t.mapped.path, ec);
      if (ec) return fromErrno(ec.value(), t.shown);
      return Outcome::success(nullptr);
    }
    if (::mkdir(t.mapped.path.c_str(), 0755) != 0) return fromErrno(errno, t.shown);
    return Outcome::success(nullptr);
  });
}

void readDir(Host& host, const Request& req, Reply reply) {
  auto t = target(host, req, reply);
  if (!t) return;
  answerLater(reply, [t = *t] {
    DIR* dir = ::opendir(t.mapped.path.c_str());
    if (!dir) return fromErrno(errno, t.shown);
    std::vector<std::string> names;
    // readdir returns null both at the end and on failure; an errno cleared beforehand tells the
    // two apart.
    errno = 0;
    while (dirent* e = ::readdir(dir)) {
      std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    // Read before closedir, which may change errno.
    int err = errno;
    ::closedir(dir);
    if (err) return fromErrno(err, t.shown);
    // The system returns names in no set order. This sort compares bytes, so "B" comes before "a".
    std::sort(names.begin(), names.end());
    Json list = Json::array();
    for (const std::string& name : names) {
      struct stat ls, st;
      const fs::path p = t.mapped.path / name;
      // lstat looks at the entry itself and stat at what it leads to. A link to a folder is both
      // isSymlink and isDirectory; a link with no target is only isSymlink. An entry removed since
      // the listing stays in the list with all three flags false.
      const bool link = ::lstat(p.c_str(), &ls) == 0 && S_ISLNK(ls.st_mode);
      const bool known = ::stat(p.c_str(), &st) == 0;
      list.push_back({{"name", name},
                      {"isFile", known && S_ISREG(st.st_mode)},
                      {"isDirectory", known && S_ISDIR(st.st_mode)},
                      {"isSymlink", link}});
    }
    return Outcome::success(std::move(list));
  });
}

void remove(Host& host, const Request& req, Reply reply) {
  auto t = target(host, req, reply);
  if (!t) return;
  answerLater(reply, [t = *t] {
    // The C library's remove handles files and empty folders alike, and takes away a symbolic link
    // itself, not its target. A folder with content fails.
    if (::remove(t.mapped.path.c_str()) != 0) return fromErrno(errno, t.shown);
    return Outcome::success(nullptr);
  });
}

}  // namespace bv::host::files
