#pragma once
// Writing a whole file so that a crash or a power cut at any moment leaves
// either the old content or the new one, never a truncated file: the bytes
// go to a temporary file in the same folder, are flushed to disk, the
// temporary file is renamed over the target, and the folder is flushed so
// that the rename itself is on disk.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace bv::host {

/** The outcome of a replacing write: errno 0 on success. */
struct ReplaceResult {
  int err = 0;
  const char* step = "";  ///< where it failed: "create", "write", "flush", "rename", "folder"
};

/** Name of the temporary file beside `name` while it is being replaced
 *  (the six X become random characters): hidden, and never of the form of
 *  a backup name, so a crash's leftover is never mistaken for one. */
std::string replaceTempPattern(const std::string& name);

/** True when `name` (a bare file name) has the form of a temporary file of
 *  `replaceTempPattern`: "." + a file name + ".tmp-" + six letters or
 *  digits, as mkostemp makes them. */
bool isReplaceTemp(std::string_view name);

/** Replaces the file at `path` with `bytes`. A new file gets mode 0644, an
 *  existing one keeps its permission bits. `midway`, when given, runs once
 *  half of the bytes are in the temporary file (the test build stops there
 *  to be killed). On any failure the temporary file is removed and the old
 *  file is untouched, except a failure of the folder flush, which comes after
 *  the new content is already in place. */
ReplaceResult replaceFile(const std::filesystem::path& path, std::string_view bytes,
                          const std::function<void()>& midway = {});

}  // namespace bv::host
