/*
 * Checks IsSameFile on names that reach one file in different ways: the same text, a path through
 * sub/.., a hard link, and a leading ./ before a Cyrillic name. These are set against the name of
 * another file, or of one not yet created, which must compare unequal.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fileio/SameFile.h"
#include "tests/TempFolder.h"

using namespace velmar;
using namespace velmar::testing;

TEST(SameFile, TellsOneFileFromAnother) {
  TempFolder folder;
  Put(folder.path("picture.bmp"), "BM");
  Put(folder.path("other.bmp"), "BM");
  Put(folder.path("Проба.bmp"), "BM");
  std::filesystem::create_directory(PathOf(folder.path("sub")));
  // The hard link gives the very same file a second name in another folder, with nothing in the
  // two names to match.
  std::filesystem::create_hard_link(PathOf(folder.path("picture.bmp")), PathOf(folder.path("sub/linked.bmp")));
  struct Case {
    const char* what;
    std::string first, second;
    bool same;
  };
  const Case cases[] = {
      {"the same name", folder.path("picture.bmp"), folder.path("picture.bmp"), true},
      {"another spelling", folder.path("picture.bmp"), folder.path("sub/../picture.bmp"), true},
      {"a hard link", folder.path("picture.bmp"), folder.path("sub/linked.bmp"), true},
      {"another file in the same folder", folder.path("picture.bmp"), folder.path("other.bmp"), false},
      {"a Cyrillic name", folder.path("Проба.bmp"), folder.path("./Проба.bmp"), true},
      {"a Cyrillic name and another file", folder.path("Проба.bmp"), folder.path("other.bmp"), false},
      {"a name not there yet", folder.path("picture.bmp"), folder.path("new.bmp"), false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsSameFile(c.first, c.second), c.same) << c.what;
}
