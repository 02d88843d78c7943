/*
 * Checks that replaceFile changes a file in one step. The new text goes into a temporary file
 * beside the target, which is then renamed over it, so a process that dies midway leaves the old
 * text in place. The tests use the callback that replaceFile runs halfway to look at the folder or
 * to end the process there. In the result, err is an errno value with 0 for success, and step
 * names the operation that failed. isReplaceTemp must recognise the names the writer makes,
 * because those are what a killed process leaves behind.
 */
#include "replace_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "temp_folder.h"

namespace bv::host {
namespace {
namespace fs = std::filesystem;

struct Folder : test_support::TempFolder {
  Folder() : TempFolder("bv-replace") {}
  /** Names in the folder, joined with "|", sorted. */
  std::string names() const {
    std::vector<std::string> v;
    for (const auto& e : fs::directory_iterator(dir)) v.push_back(e.path().filename().string());
    return test_support::joinedSorted(std::move(v));
  }
};

// A file that cannot be opened also reads as empty text, so the "empty text" case needs names() to
// show that the file is there.
std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void writePlain(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// The mask drops the file type and keeps the permission, setuid, setgid and sticky bits. The
// zeroed struct makes a failed stat give 0, which matches no expected mode.
mode_t modeOf(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 07777;
}

TEST(ReplaceFile, WritesWholeTextAndLeavesNoTemporaryFile) {
  struct Case {
    const char* name;
    const char* before;  // nullptr: no file yet
    std::string text;
  } cases[] = {
      {"new file", nullptr, "BVSTOCK1\nسطر"},
      {"longer over shorter", "old", std::string(200000, 'n')},
      {"shorter over longer", "a much longer old text", "new"},
      {"empty text", "old", ""},
  };
  for (const Case& c : cases) {
    Folder f;
    const fs::path p = f.dir / "stock.bvstock";
    if (c.before) writePlain(p, c.before);
    ReplaceResult r = replaceFile(p, c.text);
    EXPECT_EQ(r.err, 0) << c.name << " " << r.step;
    EXPECT_EQ(readAll(p), c.text) << c.name;
    // One name in the list shows both that the target exists and that the temporary file is gone.
    EXPECT_EQ(f.names(), "stock.bvstock") << c.name;
  }
}

TEST(ReplaceFile, NewFileIs0644AndAnExistingOneKeepsItsMode) {
  Folder f;
  const fs::path fresh = f.dir / "a.txt";
  ASSERT_EQ(replaceFile(fresh, "x").err, 0);
  EXPECT_EQ(modeOf(fresh), 0644u);
  const fs::path own = f.dir / "b.txt";
  writePlain(own, "old");
  ::chmod(own.c_str(), 0600);
  ASSERT_EQ(replaceFile(own, "new").err, 0);
  // 0600 differs from the 0644 of a new file, so a replacement that lost the old mode would show.
  EXPECT_EQ(modeOf(own), 0600u);
}

TEST(ReplaceFile, HalfwayTheTargetStillHoldsTheOldText) {
  Folder f;
  const fs::path p = f.dir / "stock.bvstock";
  writePlain(p, "old text");
  std::string seen;
  std::string names;
  // The callback runs before replaceFile returns, so it can fill the locals by reference. It only
  // records; the checks follow once the write is done.
  ASSERT_EQ(replaceFile(p, std::string(100000, 'n'), [&] {
              seen = readAll(p);
              names = f.names();
            }).err,
            0);
  EXPECT_EQ(seen, "old text");
  // rfind with start position 0 can match only at the very beginning, so 0 means that the list
  // starts with this prefix.
  EXPECT_EQ(names.rfind(".stock.bvstock.tmp-", 0), 0u) << names;
  // "." sorts before "s", so the temporary name comes first and the cut at "|" takes it alone,
  // without "stock.bvstock".
  EXPECT_TRUE(isReplaceTemp(names.substr(0, names.find('|')))) << names;
  EXPECT_TRUE(names.ends_with("|stock.bvstock")) << names;
  EXPECT_EQ(readAll(p), std::string(100000, 'n'));
}

// The pattern is a dot, at least one character, ".tmp-" and exactly six letters or digits.
// "ABC-EF" has six characters but not all of the right kind, and "..tmp-ABCDEF" has nothing
// between the dot and ".tmp-".
TEST(ReplaceFile, TempNamesAreTheWritersOwnPatternOnly) {
  struct Case {
    const char* name;
    bool temp;
  } cases[] = {
      // The writer's own form, for every file the page writes.
      {".stock.bvstock.tmp-Ab3xZ9", true},
      {".orders.bvorders.tmp-000000", true},
      {".stock-20240101-120000.bvstock.tmp-qwErty", true},
      {".a.tmp-ZZZZZZ", true},
      // Near misses.
      {"stock.bvstock.tmp-ABC", false},
      {"stock.bvstock.tmp-ABCDEF", false},
      {".stock.bvstock.tmp-", false},
      {".stock.bvstock.tmp-ABCDE", false},
      {".stock.bvstock.tmp-ABCDEFG", false},
      {".stock.bvstock.tmp-ABC-EF", false},
      {".stock.bvstock.tmp-ABC.EF", false},
      {".stock.bvstock.tmp_ABCDEF", false},
      {".stock.bvstock.TMP-ABCDEF", false},
      {"..tmp-ABCDEF", false},
      {".tmp-ABCDEF", false},
      // Other names.
      {"stock.bvstock", false},
      {".stock.bvstock", false},
      {"stock-20240101-120000.bvstock", false},
      {"kept-stock-20240101-120000.bvstock", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isReplaceTemp(c.name), c.temp) << c.name;
}

TEST(ReplaceFile, AProcessKilledMidWriteLeavesTheOldFile) {
  Folder f;
  const fs::path p = f.dir / "stock.bvstock";
  writePlain(p, "old text");
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // _exit ends the child on the spot: no destructors run, so neither the writer nor the child's
    // copy of Folder can tidy up the folder the parent checks next.
    replaceFile(p, std::string(100000, 'n'), [] { ::_exit(7); });
    ::_exit(0);
  }
  int status = 0;
  // Waiting makes sure the child has ended before its file is read.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  // 7 proves that the child stopped inside the callback; 0 would mean that replaceFile returned.
  ASSERT_EQ(WEXITSTATUS(status), 7);
  EXPECT_EQ(readAll(p), "old text");
}

// The two cases fail at different ends. With the folder missing, no temporary file can be made;
// with a folder as target, the rename fails after the temporary file exists, so that file has to
// be removed again.
TEST(ReplaceFile, FailuresLeaveTheFolderAsItWas) {
  struct Case {
    const char* name;
    const char* target;  // under the folder
    int err;
    const char* step;
  } cases[] = {
      {"missing folder", "nowhere/stock.bvstock", ENOENT, "create"},
      {"target is a folder", "backups", EISDIR, "rename"},
  };
  for (const Case& c : cases) {
    Folder f;
    fs::create_directory(f.dir / "backups");
    ReplaceResult r = replaceFile(f.dir / c.target, "text");
    EXPECT_EQ(r.err, c.err) << c.name;
    // step is a C string, so the text is compared and not the pointer.
    EXPECT_STREQ(r.step, c.step) << c.name;
    EXPECT_EQ(f.names(), "backups") << c.name;
  }
}

}  // namespace
}  // namespace bv::host
