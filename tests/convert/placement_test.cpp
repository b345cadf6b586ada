// Names of the batch command's files: safe stems, names cut to fit, and the
// folder of each FILE under --by-file, inside the output directory and one
// FILE's alone.
#include <gtest/gtest.h>

#include <string>

#include "convert/files/placement.hpp"
#include "support/temp_dir.hpp"

using namespace testing_support;
using namespace tarvolen;

// Bytes no file name should hold become '_' (DEL among them).
TEST(Placement, StemsHaveNoControlBytesOrSeparators) {
  const struct {
    std::string object, stem;
  } cases[] = {
      {"CHAIR", "CHAIR"},       {"a/b\\c:d", "a_b_c_d"}, {"del\x7f", "del_"},     {"tab\there", "tab_here"},
      {"c1\xc2\x85.", "c1_."}, {".hidden", "_.hidden"}, {"", "_"},              {"caf\xc3\xa9", "caf\xc3\xa9"},
  };
  for (const auto& c : cases) {
    unsigned changes = 0;
    EXPECT_EQ(SafeStem(c.object, changes), c.stem) << c.object;
    EXPECT_EQ(changes != 0, c.object != c.stem) << c.object;
  }
}

// A name is cut only when it does not fit, at a character's start, and
// never to nothing: bytes that are no UTF-8 are cut where they stand.
TEST(Placement, NamesAreCutToFitButNeverToNothing) {
  unsigned changes = 0;
  const std::string fits(251, 'a');  // + ".asc": 255 bytes
  EXPECT_EQ(FitFileName(fits, "", ".asc", changes), fits + ".asc");
  EXPECT_EQ(changes, 0u) << "a name that fits was called cut";

  changes = 0;
  std::string accented;
  for (int i = 0; i < 200; ++i) accented += "\xc3\xa9";  // 2 bytes each
  const std::string cut = FitFileName(accented, "", ".asc", changes);
  EXPECT_EQ(changes, static_cast<unsigned>(kNameTooLong));
  EXPECT_EQ(cut, accented.substr(0, 250) + ".asc");

  for (const std::string suffix : {"", "-2"}) {
    changes = 0;
    const std::string name = FitFileName(std::string(300, '\xa9'), suffix, ".asc", changes);
    EXPECT_EQ(name.size(), kNameMax) << suffix;
    EXPECT_EQ(name.substr(0, 3), "\xa9\xa9\xa9") << suffix;
  }
}

// --by-file: the path without its extension, inside the output directory
// whatever the name: a FILE named "...sym" keeps its name rather than
// become "..", and one named ".sym" is no extension alone.
TEST(Placement, FoldersOfFilesStayInsideTheOutputDirectory) {
  const struct {
    std::string file, folder, with_extension;
  } cases[] = {
      {"./archive/a.sym", "archive/a", "archive/a_sym"},
      {"/abs/b.SYM", "abs/b", "abs/b_SYM"},
      {"./...sym", "...sym", "...sym"},
      {"..sym", "..sym", "..sym"},
      {"a/.sym", "a/.sym", "a/.sym"},
      {"a.b/c", "a.b/c", "a.b/c"},
      {"noext", "noext", "noext"},
      {"-", "stdin", "stdin"},
  };
  for (const auto& c : cases) {
    std::string folder;
    ASSERT_TRUE(FolderOfFile(c.file, folder)) << c.file;
    EXPECT_EQ(folder, c.folder) << c.file;
    ASSERT_TRUE(FolderOfFile(c.file, folder, true)) << c.file;
    EXPECT_EQ(folder, c.with_extension) << c.file;
  }
  std::string folder;
  EXPECT_FALSE(FolderOfFile("a/../b.sym", folder));
}

// Two FILEs that would share a folder keep their extensions, each judged
// from its directory alone; outputs and folders beside them do not count.
TEST(Placement, FilesThatWouldShareAFolderKeepTheirExtensions) {
  InTempDir tmp;
  std::filesystem::create_directories("a/box");  // a folder of an earlier --by-file run
  for (const char* f : {"a/chair.sym", "a/chair.SYM", "a/table.sym", "a/table", "a/box.sym", "a/lamp.sym", "a/lamp.asc"})
    write_file(f, "");
  SiblingStems siblings({".asc", ".obj"});
  const struct {
    std::string file;
    bool clashes;
  } cases[] = {
      {"a/chair.sym", true}, {"./a/chair.SYM", true}, {"a/table.sym", true}, {"a/table", false},
      {"a/box.sym", false},  {"a/lamp.sym", false},   {"a/none.sym", false},
  };
  for (const auto& c : cases) EXPECT_EQ(siblings.clashes(c.file), c.clashes) << c.file;
}
