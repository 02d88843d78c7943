#pragma once
// A host killed in the middle of a write leaves that write's temporary file
// beside the whole old file (replace_file.h), perhaps tens of MB of a stock
// file. The next first instance removes such leftovers before the page can
// open anything.
#include <filesystem>
#include <string>
#include <vector>

namespace bv::host {

/** Removes the plain files named like a replacing write's temporary file
 *  (`isReplaceTemp`) directly in `dataDir` and in its folders one level
 *  down (where the page keeps backups and year files). Links are never
 *  followed: a link with such a name stays, and a link to a folder is not
 *  entered. A missing or unreadable folder is skipped. Returns one line per
 *  file that could not be removed: its path and the reason. */
std::vector<std::string> removeLeftoverTemps(const std::filesystem::path& dataDir);

}  // namespace bv::host
