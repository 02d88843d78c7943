/*
 * Checks the way from a name to a path that may be used. splitRelative cuts text into names or
 * refuses it with a code, mapUnder places a relative name under a root and refuses links that lead
 * out, and FileScope lets an absolute path through only after grant() has named it. namesFile
 * tells whether a path ends in a file name. The MapUnder fixture builds real folders and links
 * because those answers depend on what is on disk.
 */
#include "paths.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace bv::host {
namespace {
namespace fs = std::filesystem;

// Both slashes separate, and empty or "." parts drop out. A ".." part is refused even where it
// would cancel out, so "a/../b" does not become "b"; "..." and "..c" are ordinary names.
TEST(SplitRelative, NormalisesOrRefuses) {
  struct Case {
    const char* in;
    const char* code;    // "" when accepted
    const char* joined;  // names joined with "|"
  } cases[] = {
      {"stock.bvstock", "", "stock.bvstock"},
      {"backups/stock-1.bvstock", "", "backups|stock-1.bvstock"},
      {"a//b/./c/", "", "a|b|c"},
      {"a\\b", "", "a|b"},
      {"", "", ""},
      {".", "", ""},
      {"..", "E_PATH_PARENT", ""},
      {"a/../b", "E_PATH_PARENT", ""},
      {"a/..", "E_PATH_PARENT", ""},
      {"..\\x", "E_PATH_PARENT", ""},
      {"/etc/passwd", "E_PATH_ABSOLUTE", ""},
      {"\\x", "E_PATH_ABSOLUTE", ""},
      {"...", "", "..."},
      {"a..b/..c", "", "a..b|..c"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> names;
    Mapped m = splitRelative(c.in, names);
    EXPECT_EQ(m.code, c.code) << c.in;
    // *c.code is the zero terminator when the code is empty, so ok must be true exactly when no
    // code is expected.
    EXPECT_EQ(m.ok, *c.code == 0) << c.in;
    std::string joined;
    for (const auto& n : names) joined += (joined.empty() ? "" : "|") + n;
    // What a refusal leaves in `names` is not part of the contract, so it is compared only on
    // success.
    if (m.ok) {
      EXPECT_EQ(joined, c.joined) << c.in;
    }
  }
  std::vector<std::string> names;
  // The explicit length 3 keeps the zero byte and the "b" in the view; without it the view would
  // end after "a".
  EXPECT_EQ(splitRelative(std::string_view("a\0b", 3), names).code, "E_PATH_INVALID");
}

class MapUnder : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps runs at the same time apart; remove_all then clears what an earlier run
    // with the same id left behind.
    base = fs::temp_directory_path() / ("bv-paths-" + std::to_string(::getpid()));
    fs::remove_all(base);
    root = base / "data";
    fs::create_directories(root / "backups");
    fs::create_directories(base / "outside");
    fs::create_symlink(base / "outside", root / "out-link");
    fs::create_symlink(root / "backups", root / "in-link");
    // Nothing creates base/nowhere, so this link has no target.
    fs::create_symlink(base / "nowhere", root / "dangling");
  }
  void TearDown() override { fs::remove_all(base); }
  fs::path base, root;
};

TEST_F(MapUnder, StaysInsideTheDataFolder) {
  struct Case {
    const char* rel;
    const char* code;
  } cases[] = {
      {"stock.bvstock", ""},
      {"backups/new/deeper.txt", ""},  // missing folders: nothing there can be a link
      {"in-link/x.txt", ""},           // a link that stays inside
      {"out-link", "E_PATH_OUTSIDE"},
      {"out-link/x.txt", "E_PATH_OUTSIDE"},
      {"dangling", "E_PATH_OUTSIDE"},  // would create a file wherever it points
      {"../data/x", "E_PATH_PARENT"},
      {"/tmp/x", "E_PATH_ABSOLUTE"},
  };
  for (const Case& c : cases) {
    Mapped m = mapUnder(root, c.rel);
    EXPECT_EQ(m.code, c.code) << c.rel;
    if (m.ok) {
      // The root is made canonical because the temp folder may itself be reached through a link.
      // Links below the root stay as written: "in-link/x.txt" maps to root/in-link/x.txt, not
      // root/backups/x.txt.
      EXPECT_EQ(m.path, fs::canonical(root) / fs::path(c.rel).lexically_normal()) << c.rel;
    }
  }
  EXPECT_EQ(mapUnder(root, "").path, fs::canonical(root));
}

TEST_F(MapUnder, WorksBeforeTheDataFolderExists) {
  Mapped m = mapUnder(base / "fresh" / "app", "backups/stock.bvstock");
  ASSERT_TRUE(m.ok) << m.code;
  // fs::canonical fails on a path that does not exist, so only base is resolved and the missing
  // folders are appended as text.
  EXPECT_EQ(m.path, fs::canonical(base) / "fresh/app/backups/stock.bvstock");
}

// Only the form of the last part counts: a slash of either kind at the end, or a last part of "."
// or "..", names a folder.
TEST(NamesFile, AFileReadOrWrittenNeedsAFileName) {
  for (const char* ok : {"stock.bvstock", "backups/b1.bvstock", "a\\b.txt", "/abs/report.csv", "..."})
    EXPECT_TRUE(namesFile(ok)) << ok;
  for (const char* no : {"", "stock.bvstock/", "backups\\", "a/.", "a/..", "/abs/report.csv/", "."})
    EXPECT_FALSE(namesFile(no)) << no;
}

// A grant covers one whole path, compared after empty and "." parts are dropped:
// "/tmp//./report.csv" matches, "/tmp/report.csv2" does not. A ".." is refused first, even where
// it would lead back to the picked file.
TEST(FileScope, AbsolutePathsOnlyWhenPickedExactly) {
  FileScope scope("/home/u/.local/share/app");
  EXPECT_EQ(scope.resolve("/tmp/report.csv", false).code, "E_SCOPE");
  scope.grant("/tmp/report.csv");
  Mapped m = scope.resolve("/tmp/report.csv", false);
  EXPECT_TRUE(m.ok);
  EXPECT_EQ(m.path, "/tmp/report.csv");
  EXPECT_TRUE(scope.resolve("/tmp//./report.csv", false).ok);
  struct Case {
    const char* path;
    const char* code;
  } refused[] = {
      {"/tmp/report.csv2", "E_SCOPE"},
      {"/tmp", "E_SCOPE"},                      // the folder of a picked file is not picked
      {"/tmp/x/../report.csv", "E_PATH_PARENT"},
      {"report.csv", "E_SCOPE"},                // relative without the AppData base
  };
  for (const Case& c : refused) EXPECT_EQ(scope.resolve(c.path, false).code, c.code) << c.path;
}

}  // namespace
}  // namespace bv::host
