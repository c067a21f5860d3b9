#include "syb/util.h"

#include "common/FileSystemFixture.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <string>

namespace {

enum Posix
{
  NOT_POSIX,          // backslashes or drive letters: posixpath does not apply
  SAME_AS_POSIX,      // posixpath.normpath gives the same
  DIFFERS_FROM_POSIX, // a deliberate difference, named in the comment
};

struct PathCase
{
  bool join; // join_path(base, path), else normalise_path(path, use_backslash)
  const char* base;
  const char* path;
  bool use_backslash;
  const char* expected;
  Posix posix;
};

constexpr PathCase kPathCases[] = {
  {true, "/home/user", "../x/./y", false, "/home/x/y", SAME_AS_POSIX},
  {true, "C:\\dir", "sub/file.c", false, "C:\\dir\\sub\\file.c", NOT_POSIX}, // the base's first separator is '\'
  {true, "dir\\sub", "x/y", false, "dir\\sub\\x\\y", NOT_POSIX},
  {true, "src/a\\b", "x", false, "src/a/b/x", NOT_POSIX}, // '/' comes first in the base
  {true, "", "a\\b/c", false, "a\\b\\c", NOT_POSIX},       // an empty base: the path decides
  {true, "src", "/abs/f.c", false, "/abs/f.c", SAME_AS_POSIX},
  {true, "src", "\\abs\\f.c", false, "/abs/f.c", NOT_POSIX},
  {true, "src", "d:\\x\\y.c", false, "D:/x/y.c", NOT_POSIX}, // stands alone; the base chose '/'
  {true, "", "a//b", false, "a/b", SAME_AS_POSIX},
  {true, "/work/game", "src/main.c", false, "/work/game/src/main.c", SAME_AS_POSIX},
  {true, "/work/game/", "./src//main.c", false, "/work/game/src/main.c", SAME_AS_POSIX},
  {true, "a", "", false, "a/", DIFFERS_FROM_POSIX}, // the empty last component keeps a trailing separator
  {true, "/a/b", "../../..", false, "/..", DIFFERS_FROM_POSIX}, // a leading ".." stays, even at the root
  {false, nullptr, "../../a", false, "../../a", SAME_AS_POSIX},
  {false, nullptr, "a/../../b", false, "../b", SAME_AS_POSIX},
  {false, nullptr, "a/./b/../c", false, "a/c", SAME_AS_POSIX},
  {false, nullptr, "/x/y/..", false, "/x", SAME_AS_POSIX},
  {false, nullptr, "/", false, "/", SAME_AS_POSIX},
  {false, nullptr, "a/b/", false, "a/b/", DIFFERS_FROM_POSIX}, // the trailing separator stays
  {false, nullptr, "a/..", false, "", DIFFERS_FROM_POSIX},     // nothing left is empty, not "."
  {false, nullptr, "//a", false, "/a", DIFFERS_FROM_POSIX},    // one root, however many separators
  {false, nullptr, "", false, "", DIFFERS_FROM_POSIX},
  {false, nullptr, "c:/x", true, "C:\\x", NOT_POSIX},
  {false, nullptr, "c:\\x\\..\\y", false, "C:/y", NOT_POSIX},
  {false, nullptr, "c:x/y", false, "c:x/y", NOT_POSIX},  // no separator after the colon: relative
  {false, nullptr, "1:/x", false, "1:/x", NOT_POSIX},    // no letter: relative
  {false, nullptr, "\\\\server\\share\\", false, "/server/share/", NOT_POSIX},
  {false, nullptr, "a\\/\\b", true, "a\\b", NOT_POSIX},
};

std::string Describe(const PathCase& c)
{
  return c.join ? "join '" + std::string(c.base) + "' + '" + c.path + "'" : "normalise '" + std::string(c.path) + "'";
}

std::string Compute(const PathCase& c)
{
  return c.join ? syb::join_path(c.base, c.path) : syb::normalise_path(c.path, c.use_backslash);
}

} // namespace

TEST(SybPaths, JoinsAndNormalisesRecordedGuestPaths)
{
  for (const PathCase& c : kPathCases)
  {
    SCOPED_TRACE(Describe(c));
    EXPECT_EQ(Compute(c), c.expected);
  }
}

// A NUL ends a path text, as it would end the C string it came from.
TEST(SybPaths, TextEndsAtTheFirstNul)
{
  EXPECT_EQ(syb::join_path(std::string("src\0\\x", 6), "a"), "src/a");
  EXPECT_EQ(syb::join_path("src", std::string("a\0/b", 4)), "src/a");
}

using SybPathsAgainstPosix = FileSystemFixture;

TEST_F(SybPathsAgainstPosix, ForwardSlashPathsAgreeWithPosixpathExceptTheNamedDifferences)
{
  std::string cases;
  for (const PathCase& c : kPathCases)
  {
    if (c.posix == NOT_POSIX)
      continue;
    cases += c.join ? std::string("join\t") + c.base + "\t" + c.path + "\n" : std::string("normalise\t") + c.path + "\n";
  }
  Write("cases.txt", cases);
  const std::string reference = Run("python3 " VEMUX_SOURCE_DIR "/scripts/posix-paths.py cases.txt");

  size_t at = 0;
  for (const PathCase& c : kPathCases)
  {
    if (c.posix == NOT_POSIX)
      continue;
    SCOPED_TRACE(Describe(c));
    const size_t end = reference.find('\n', at);
    ASSERT_NE(end, std::string::npos) << "posixpath gave no line for this case";
    const std::string posix = reference.substr(at, end - at);
    at = end + 1;
    if (c.posix == SAME_AS_POSIX)
      EXPECT_EQ(Compute(c), posix);
    else
      EXPECT_NE(Compute(c), posix);
  }
  EXPECT_EQ(at, reference.size());
}
