/*
 * Runs removeLeftoverTemps on real folders to show that it deletes the temporary files of
 * interrupted writes and leaves the rest alone. Each test makes its own Folder, plants files and
 * links in it, sweeps, and compares tree() with one expected string, so a file too many and a file
 * too few both fail. The sweeps here are all expected to return an empty result.
 */
#include "leftovers.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <fstream>

#include "temp_folder.h"

namespace bv::host {
namespace {
namespace fs = std::filesystem;

struct Folder : test_support::TempFolder {
  Folder() : TempFolder("bv-leftovers") {}
  // Parent folders are made first because ofstream does not create them. The unnamed stream closes
  // at the end of the statement, so the text is written out before the sweep starts.
  void file(const std::string& rel) const {
    fs::create_directories((dir / rel).parent_path());
    std::ofstream(dir / rel) << "half a file";
  }
  /** Every path under `rel` (links not entered), joined with "|", sorted. */
  std::string tree(const std::string& rel) const {
    std::vector<std::string> v;
    for (const auto& e : fs::recursive_directory_iterator(dir / rel))
      v.push_back(e.path().lexically_relative(dir / rel).string());
    return test_support::joinedSorted(std::move(v));
  }
};

TEST(Leftovers, RemovesOnlyTheWritersPlainTempFilesInTheFolderAndOneLevelDown) {
  Folder f;
  const std::vector<std::string> gone = {
      "data/.stock.bvstock.tmp-Ab3xZ9",
      "data/.orders.bvorders.tmp-000000",
      "data/backups/.stock-20240101-120000.bvstock.tmp-qwErty",
      "data/backups-orders/.orders-20240101-120000.bvorders.tmp-AAAAAA",
      "data/years/.stock-2023.bvstock.tmp-BBBBBB",
  };
  for (const auto& p : gone) f.file(p);
  // Kept: the live files, near misses, a folder two levels down, a folder
  // with the name, and whatever links lead to.
  for (const char* p : {"data/stock.bvstock", "data/stock.bvstock.tmp-ABC", "data/.stock.bvstock.tmp-",
                        "data/backups/stock-20240101-120000.bvstock", "data/backups/deeper/.x.tmp-CCCCCC",
                        "outside/target.txt", "outside/.stock.bvstock.tmp-DDDDDD"})
    f.file(p);
  // Its name fits the pattern in full, so only being a folder keeps it.
  fs::create_directories(f.dir / "data/.folder.tmp-EEEEEE");
  // LINKED has six letters, like a real ending, so this name and the next pass the pattern and are
  // kept only because they are links.
  fs::create_symlink(f.dir / "outside/target.txt", f.dir / "data/.stock.bvstock.tmp-LINKED");
  fs::create_symlink(f.dir / "outside/.stock.bvstock.tmp-DDDDDD", f.dir / "data/.orders.bvorders.tmp-LINKED");
  // Sits one level down, where real folders are swept. Entering it would delete the matching
  // DDDDDD file outside.
  fs::create_symlink(f.dir / "outside", f.dir / "data/linked-folder");

  EXPECT_TRUE(removeLeftoverTemps(f.dir / "data").empty());
  // The folders years and backups-orders are still listed although their only files are gone:
  // emptied folders stay.
  EXPECT_EQ(f.tree("data"),
            ".folder.tmp-EEEEEE|.orders.bvorders.tmp-LINKED|.stock.bvstock.tmp-|.stock.bvstock.tmp-LINKED|"
            "backups|backups-orders|backups/deeper|backups/deeper/.x.tmp-CCCCCC|"
            "backups/stock-20240101-120000.bvstock|linked-folder|stock.bvstock|stock.bvstock.tmp-ABC|years");
  // A deletion made through a link would show here and not in the tree of data.
  EXPECT_EQ(f.tree("outside"), ".stock.bvstock.tmp-DDDDDD|target.txt");
}

// The folder passed in may itself be a link and is followed, unlike links found inside it. A
// missing folder is no error, which covers a first start before anything was saved.
TEST(Leftovers, AMissingFolderIsNothingAndALinkedDataFolderIsSwept) {
  Folder f;
  EXPECT_TRUE(removeLeftoverTemps(f.dir / "none").empty());
  // The data folder moved elsewhere and linked back: the writes went there.
  f.file("moved/.stock.bvstock.tmp-Ab3xZ9");
  f.file("moved/stock.bvstock");
  fs::create_symlink(f.dir / "moved", f.dir / "data");
  EXPECT_TRUE(removeLeftoverTemps(f.dir / "data").empty());
  EXPECT_EQ(f.tree("moved"), "stock.bvstock");
}

}  // namespace
}  // namespace bv::host
