#pragma once
// The page's file service: relative paths under the application data
// folder (base folder "AppData"), or an absolute path picked in a dialog.
// Every operation runs on a worker thread.
#include "bridge.h"

namespace bv::host {
struct Host;
struct Request;

namespace files {
void exists(Host&, const Request&, Reply);        ///< {path, baseDir?} → bool
void readTextFile(Host&, const Request&, Reply);  ///< {path, baseDir?} → text (UTF-8)
void writeTextFile(Host&, const Request&, Reply); ///< {path, data, baseDir?} → null
void writeFile(Host&, const Request&, Reply);     ///< {path, data (base64), baseDir?} → null
void mkdir(Host&, const Request&, Reply);         ///< {path, recursive?, baseDir?} → null
void readDir(Host&, const Request&, Reply);       ///< {path, baseDir?} → [{name, isFile, isDirectory, isSymlink}]
void remove(Host&, const Request&, Reply);        ///< {path, baseDir?} → null (a file or an empty folder)
}  // namespace files
}  // namespace bv::host
