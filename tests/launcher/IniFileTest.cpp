#include "LauncherTestSupport.h"
#include "launcher/IniFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using launcher::IniFile;
using launcher_test::readFile;
using launcher_test::TempDir;
using launcher_test::writeFile;

namespace {

std::string joined(const std::vector<std::string>& lines)
{
  std::string text;
  for (const std::string& line : lines)
    text += line + "\n";
  return text;
}

IniFile iniOf(const std::vector<std::string>& lines, const TempDir& dir)
{
  writeFile(dir / "in.ini", joined(lines));
  IniFile ini;
  EXPECT_TRUE(ini.load(dir / "in.ini"));
  return ini;
}

struct SetCase {
  const char* what;
  std::vector<std::string> before;
  const char* section;
  const char* key;
  const char* value;
  std::vector<std::string> after;
};

const SetCase kSetCases[] = {
    {"a key line is replaced whole, its comment too",
     {"[video]", "vsync=false ; old"}, "video", "vsync", "true", {"[video]", "vsync = true"}},
    {"a new section follows an empty line",
     {"[video]", "a = 1", "", "; tail"}, "audio", "x", "1", {"[video]", "a = 1", "", "; tail", "", "[audio]", "x = 1"}},
    {"no second empty line before a new section",
     {"[video]", "a = 1", ""}, "audio", "x", "1", {"[video]", "a = 1", "", "[audio]", "x = 1"}},
    {"a new key follows the section's last key, before the blank",
     {"[video]", "a = 1", "", "[audio]"}, "video", "b", "2", {"[video]", "a = 1", "b = 2", "", "[audio]"}},
    {"a section without keys gets the key right after its header",
     {"[video]"}, "video", "a", "2", {"[video]", "a = 2"}},
    {"a repeated section grows at its last occurrence",
     {"[video]", "a = 1", "[audio]", "[video]", "c = 3", "[x]"}, "video", "b", "2",
     {"[video]", "a = 1", "[audio]", "[video]", "c = 3", "b = 2", "[x]"}},
    {"only the first of duplicate keys changes",
     {"[s]", "k=1", "k=2"}, "s", "k", "9", {"[s]", "k = 9", "k=2"}},
    {"names are case-sensitive",
     {"[Video]", "a=1"}, "video", "a", "2", {"[Video]", "a=1", "", "[video]", "a = 2"}},
    {"an empty file gets the section alone",
     {}, "s", "k", "v", {"[s]", "k = v"}},
    {"comments are not keys",
     {"[s]", "#k = 1", ";k = 1"}, "s", "k", "2", {"[s]", "k = 2", "#k = 1", ";k = 1"}},
    {"a line that already reads so is no change", {"[s]", "k = v"}, "s", "k", "v", {"[s]", "k = v"}},
    {"the same value written otherwise is", {"[s]", "k=v"}, "s", "k", "v", {"[s]", "k = v"}},
};

TEST(IniFile, SetChangesOnlyItsLineAndPlacesNewKeysInTheirSection)
{
  const TempDir dir;
  for (const SetCase& c : kSetCases) {
    SCOPED_TRACE(c.what);
    IniFile ini = iniOf(c.before, dir);
    EXPECT_EQ(ini.set(c.section, c.key, c.value), c.after != c.before);
    EXPECT_EQ(ini.lines(), c.after);
  }
}

struct GetCase {
  const char* what;
  std::vector<std::string> lines;
  const char* section;
  const char* key;
  const char* expected;
};

const GetCase kGetCases[] = {
    {"names and values are trimmed", {"[ video ]", " \t a  =  x y \t"}, "video", "a", "x y"},
    {"section names are case-sensitive", {"[video]", "a = 1"}, "Video", "a", "default"},
    {"an empty value counts as present", {"[video]", "a ="}, "video", "a", ""},
    {"the first of duplicate keys wins", {"[s]", "k=1", "k=2"}, "s", "k", "1"},
    {"a repeated section continues", {"[s]", "[t]", "k=1", "[s]", "k=2"}, "s", "k", "2"},
    {"'#' starts a comment", {"#a = 1"}, "", "a", "default"},
    {"';' starts a comment", {";a = 1"}, "", "a", "default"},
    {"a line with an empty key is not a key line", {"=1"}, "", "", "default"},
    {"a header may hold '='", {"[a=b]", "k=v"}, "a=b", "k", "v"},
    {"keys above the first header are in the unnamed section", {"k=v", "[s]"}, "", "k", "v"},
    {"the value is everything after the first '='", {"[s]", "k = a=b"}, "s", "k", "a=b"},
    {"a byte-order mark hides the first header", {"\xEF\xBB\xBF[video]", "a=1"}, "video", "a", "default"},
    {"a header needs both brackets", {"[video", "a=1"}, "video", "a", "default"},
};

TEST(IniFile, GetFindsTheFirstKeyLineOfTheSection)
{
  const TempDir dir;
  for (const GetCase& c : kGetCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(iniOf(c.lines, dir).get(c.section, c.key, "default"), c.expected);
  }
}

TEST(IniFile, SavingBackKeepsEveryByteAndTheLineEnds)
{
  const TempDir dir;
  const std::pair<std::string, std::string> cases[] = {
      {"; comment\r\n[video]\r\n  vsync = true  \r\n\r\nunknown line\r\n", "same"},
      {"; comment\n[video]\n\tvsync=true\n\n", "same"},
      {"[video]\r\nvsync=true", "[video]\r\nvsync=true\r\n"},  // the last line break is added
      {"", "same"},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    writeFile(dir / "a.ini", text);
    IniFile ini;
    ASSERT_TRUE(ini.load(dir / "a.ini"));
    ASSERT_TRUE(ini.save(dir / "b.ini"));
    EXPECT_EQ(readFile(dir / "b.ini"), expected == "same" ? text : expected);
  }
}

TEST(IniFile, AnEditKeepsEveryOtherLineByteForByte)
{
  const TempDir dir;
  writeFile(dir / "settings.ini", "; made by hand\r\n[video]\r\nrender_scale=3 ; mine\r\n  vsync =  true\r\n\r\n"
                                  "[controls]\r\nup = UP,W\r\n");
  IniFile ini;
  ASSERT_TRUE(ini.load(dir / "settings.ini"));
  ini.set("video", "vsync", "false");
  ini.set("controls", "down", "S");
  ASSERT_TRUE(ini.save(dir / "settings.ini"));
  EXPECT_EQ(readFile(dir / "settings.ini"), "; made by hand\r\n[video]\r\nrender_scale=3 ; mine\r\nvsync = false\r\n\r\n"
                                            "[controls]\r\nup = UP,W\r\ndown = S\r\n");
}

TEST(IniFile, AValueHoldingLineBreaksStaysOneLine)
{
  // A file name may hold line breaks; stored as they stand they would add a section of their own.
  const TempDir dir;
  IniFile ini;
  ini.set("game", "iso", "/discs/a\n[paths]\nrunner = /tmp/other\r\n.iso");
  ASSERT_TRUE(ini.save(dir / "launcher.ini"));
  IniFile loaded;
  ASSERT_TRUE(loaded.load(dir / "launcher.ini"));
  EXPECT_EQ(loaded.lines(), (std::vector<std::string>{"[game]", "iso = /discs/a[paths]runner = /tmp/other.iso"}));
  EXPECT_EQ(loaded.get("paths", "runner", "default"), "default");
}

TEST(IniFile, SaveReplacesTheFileWholeAndKeepsItsPermissions)
{
  const TempDir dir;
  const auto path = dir / "launcher.ini";
  writeFile(path, "[game]\niso = old\n");
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  IniFile ini;
  ASSERT_TRUE(ini.load(path));
  ini.set("game", "iso", "new");
  ASSERT_TRUE(ini.save(path));
  EXPECT_EQ(readFile(path), "[game]\niso = new\n");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(launcher_test::treeOf(dir.path()), std::vector<std::string>{"launcher.ini"});
}

TEST(IniFile, AFailedSaveReportsFalseAndLeavesNoTemporaryFile)
{
  const TempDir dir;
  IniFile ini;
  ini.set("s", "k", "v");
  EXPECT_FALSE(ini.save(dir / "missing-folder" / "a.ini"));
  // A folder in the way: the rename fails and the old entry stays.
  std::filesystem::create_directory(dir / "taken.ini");
  writeFile(dir / "taken.ini" / "inside", "x");
  EXPECT_FALSE(ini.save(dir / "taken.ini"));
  EXPECT_EQ(launcher_test::treeOf(dir.path()), (std::vector<std::string>{"taken.ini", "taken.ini/inside"}));
}

TEST(IniFile, ASaveThatCannotBeWrittenWholeKeepsTheOldFile)
{
  const TempDir dir;
  const auto path = dir / "settings.ini";
  writeFile(path, "[video]\nrender_scale = 3\n");
  IniFile ini;
  ASSERT_TRUE(ini.load(path));
  ini.set("video", "render_scale", std::string(20000, '6'));
  {
    const launcher_test::FileSizeLimit limit(8192);
    EXPECT_FALSE(ini.save(path));
  }
  EXPECT_EQ(readFile(path), "[video]\nrender_scale = 3\n");
  EXPECT_EQ(launcher_test::treeOf(dir.path()), std::vector<std::string>{"settings.ini"});
}

TEST(IniFile, AMissingFileLoadsEmpty)
{
  const TempDir dir;
  IniFile ini;
  ini.set("s", "k", "v");
  EXPECT_FALSE(ini.load(dir / "none.ini"));
  EXPECT_TRUE(ini.lines().empty());
  EXPECT_EQ(ini.get("s", "k", "default"), "default");
}

}  // namespace
