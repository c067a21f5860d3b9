#include "vemux/Config/INISettingsInterface.h"

#include "common/Error.h"
#include "common/MemorySettingsInterface.h"
#include "common/SmallString.h"

#include "ScratchFiles.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;
using Pairs = SettingsInterface::KeyValueList;

namespace {

std::vector<std::string> FolderEntries(const fs::path& folder)
{
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A settings file "s.ini" in a scratch folder, written with a text and loaded into a store.
struct LoadedFile
{
  explicit LoadedFile(const std::string& text)
  {
    WriteBytes(path, text);
    EXPECT_TRUE(ini.ReadFile());
  }

  ScratchDir dir;
  std::string path = dir.File("s.ini");
  INISettingsInterface ini{path};
};

} // namespace

TEST(INISettings, ReadingAFileNeedsAPathAndAFile)
{
  ScratchDir dir;
  INISettingsInterface no_path("");
  EXPECT_FALSE(no_path.ReadFile());

  INISettingsInterface missing(dir.File("missing.ini"));
  EXPECT_FALSE(missing.ReadFile());
  EXPECT_TRUE(missing.HasNoValues());
  EXPECT_EQ(missing.GetFileName(), dir.File("missing.ini"));

  WriteBytes(dir.File("empty.ini"), "");
  INISettingsInterface empty(dir.File("empty.ini"));
  EXPECT_TRUE(empty.ReadFile());
  EXPECT_TRUE(empty.HasNoValues());
}

TEST(INISettings, NamesIgnoreCaseAndKeepTheirFirstLetters)
{
  LoadedFile file("[EmuCore]\nKey = Value\n");
  INISettingsInterface& ini = file.ini;
  EXPECT_EQ(ini.ReadStringValue("emucore", "KEY", ""), "Value");
  EXPECT_TRUE(ini.HasValue("EMUCORE", "key"));
  ini.SetStringValue("EMUCORE", "KEY", "Other");
  ini.SetStringValue("emucore", "new", "1");
  EXPECT_EQ(ini.ReadStringList("EmuCore", "Key"), (Strings{"Other"}));
  ASSERT_TRUE(ini.Save());
  // One section, spelled as first read, with both keys.
  const std::string saved = ReadBytes(file.path);
  EXPECT_EQ(saved.rfind("[EmuCore]\n", 0), 0u) << saved;
  EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), 3) << saved;
}

TEST(INISettings, WritesItsOwnValueTexts)
{
  ScratchDir dir;
  INISettingsInterface ini(dir.File("s.ini"));
  ini.SetIntValue("S", "int", std::numeric_limits<int32_t>::min());
  ini.SetUIntValue("S", "uint", 4294967295u);
  ini.SetBoolValue("S", "yes", true);
  ini.SetBoolValue("S", "no", false);
  ini.SetFloatValue("S", "tenth", 0.1f);
  ini.SetFloatValue("S", "big", 1e10f);
  ini.SetDoubleValue("S", "double", 0.1);
  ini.SetDoubleValue("S", "negzero", -0.0);
  ini.SetFloatValue("S", "inf", -std::numeric_limits<float>::infinity());
  ini.SetFloatValue("S", "ind", std::bit_cast<float>(0xFFC00000u));
  ini.SetDoubleValue("S", "snan", std::bit_cast<double>(0x7FF0000000000001ull));
  ini.SetStringValue("S", "text", "as is");
  const std::pair<const char*, const char*> expected[] = {
    {"int", "-2147483648"}, {"uint", "4294967295"}, {"yes", "true"}, {"no", "false"},
    {"tenth", "0.1"}, {"big", "1e+10"}, {"double", "0.1"}, {"negzero", "-0"}, {"inf", "-inf"},
    {"ind", "-nan(ind)"}, {"snan", "nan(snan)"}, {"text", "as is"},
  };
  for (const auto& [key, text] : expected)
  {
    SCOPED_TRACE(key);
    EXPECT_EQ(ini.ReadStringValue("S", key, "missing"), text);
  }
  EXPECT_EQ(ini.ReadIntValue("S", "int", 0), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(ini.ReadFloatValue("S", "tenth", 0.0f), 0.1f);
  float ind = 0;
  EXPECT_TRUE(ini.ReadFloatValue("S", "ind", &ind));
  EXPECT_TRUE(std::isnan(ind));
  InlineSmallString<64> small;
  EXPECT_TRUE(ini.ReadStringValue("S", "text", &small));
  EXPECT_STREQ(small.c_str(), "as is");
}

TEST(INISettings, BooleansOfEitherStoreReadTheSame)
{
  ScratchDir dir;
  INISettingsInterface ini(dir.File("s.ini"));
  MemorySettingsInterface memory;
  for (bool value : {true, false})
  {
    ini.SetBoolValue("S", "K", value);
    memory.SetBoolValue("S", "K", value);
    // Each store reads the other's text.
    ini.SetStringValue("S", "Other", memory.ReadStringValue("S", "K", "").c_str());
    memory.SetStringValue("S", "Other", ini.ReadStringValue("S", "K", "").c_str());
    EXPECT_EQ(ini.ReadBoolValue("S", "Other", !value), value);
    EXPECT_EQ(memory.ReadBoolValue("S", "Other", !value), value);
  }
  // And floats: the in-memory store's six decimals and the INI store's shortest text.
  memory.SetFloatValue("S", "F", 2.5f);
  ini.SetStringValue("S", "F", memory.ReadStringValue("S", "F", "").c_str());
  EXPECT_EQ(ini.ReadFloatValue("S", "F", 0.0f), 2.5f);
}

TEST(INISettings, FailedReadsLeaveTheCallersValue)
{
  LoadedFile file("[S]\nword = abc\npartly = 12abc\nempty =\n");
  INISettingsInterface& ini = file.ini;
  for (const char* key : {"word", "missing"})
  {
    SCOPED_TRACE(key);
    int32_t i = 7;
    double d = 7;
    EXPECT_FALSE(ini.ReadIntValue("S", key, &i));
    EXPECT_FALSE(ini.ReadDoubleValue("S", key, &d));
    EXPECT_EQ(i, 7);
    EXPECT_EQ(d, 7.0);
    EXPECT_EQ(ini.ReadUIntValue("S", key, 3u), 3u);
  }
  EXPECT_EQ(ini.ReadIntValue("S", "partly", 0), 12);
  EXPECT_TRUE(ini.HasValue("S", "empty"));
  EXPECT_EQ(ini.ReadStringValue("S", "empty", "default"), "");
  EXPECT_TRUE(ini.ReadBoolValue("S", "empty", false));  // the empty text reads as true
}

TEST(INISettings, StringListsAddExactlyAndRemoveIgnoringCase)
{
  ScratchDir dir;
  INISettingsInterface ini(dir.File("s.ini"));
  ini.SetStringList("S", "K", {"a", "b"});
  EXPECT_EQ(ini.ReadStringList("S", "K"), (Strings{"a", "b"}));
  EXPECT_FALSE(ini.AddToStringList("S", "K", "a"));
  EXPECT_TRUE(ini.AddToStringList("S", "K", "A"));
  EXPECT_EQ(ini.ReadStringList("S", "K"), (Strings{"a", "b", "A"}));
  EXPECT_EQ(ini.ReadStringValue("S", "K", ""), "a");
  EXPECT_TRUE(ini.RemoveFromStringList("S", "K", "A"));
  EXPECT_EQ(ini.ReadStringList("S", "K"), (Strings{"b"}));
  EXPECT_FALSE(ini.RemoveFromStringList("S", "K", "z"));
  ini.SetStringList("S", "K", {"x", "y", "x"});
  EXPECT_EQ(ini.ReadStringList("S", "K"), (Strings{"x", "y", "x"}));
  ini.SetIntValue("S", "K", 5);
  EXPECT_EQ(ini.ReadStringList("S", "K"), (Strings{"5"}));
  EXPECT_TRUE(ini.ReadStringList("S", "missing").empty());
  EXPECT_TRUE(ini.ReadStringList("missing", "K").empty());
}

TEST(INISettings, SectionsEmptyAndDisappearByTheirOwnRules)
{
  struct Case { const char* name; void (*act)(INISettingsInterface&); bool section_left; };
  const Case cases[] = {
    {"removing the last list value", [](INISettingsInterface& s) { s.RemoveFromStringList("S", "K", "V"); }, false},
    {"deleting the only key", [](INISettingsInterface& s) { s.DeleteValue("S", "K"); }, true},
    {"clearing the section", [](INISettingsInterface& s) { s.ClearSection("S"); }, true},
    {"removing the section", [](INISettingsInterface& s) { s.RemoveSection("S"); }, false},
    {"an empty key/value list", [](INISettingsInterface& s) { s.SetKeyValueList("S", {}); }, false},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    INISettingsInterface ini(dir.File("s.ini"));
    ini.SetStringValue("S", "K", "V");
    EXPECT_FALSE(ini.HasNoValues());
    c.act(ini);
    EXPECT_FALSE(ini.HasValue("S", "K"));
    EXPECT_TRUE(ini.HasNoValues());  // an empty section holds no values
    ASSERT_TRUE(ini.Save());
    EXPECT_EQ(ReadBytes(dir.File("s.ini")), c.section_left ? "[S]\n" : "");
    ini.RemoveEmptySections();
    ASSERT_TRUE(ini.Save());
    EXPECT_EQ(ReadBytes(dir.File("s.ini")), "");
  }

  ScratchDir dir;
  INISettingsInterface ini(dir.File("s.ini"));
  ini.ClearSection("Never");  // a missing section is created empty
  ini.SetIntValue("Kept", "K", 1);
  ASSERT_TRUE(ini.Save());
  EXPECT_EQ(ReadBytes(dir.File("s.ini")), "[Never]\n\n\n[Kept]\nK = 1\n");
  ini.RemoveEmptySections();
  ASSERT_TRUE(ini.Save());
  EXPECT_EQ(ReadBytes(dir.File("s.ini")), "[Kept]\nK = 1\n");
}

TEST(INISettings, KeyValueListsFollowDocumentOrder)
{
  LoadedFile file("[Pads]\nz = 1\na = 2\nZ = 3\n\n[Other]\nq = 0\n");
  INISettingsInterface& ini = file.ini;
  // Keys equal without regard to case are one key, spelled as first read.
  EXPECT_EQ(ini.ReadKeyValueList("Pads"), (Pairs{{"z", "1"}, {"a", "2"}, {"z", "3"}}));
  ini.AddToStringList("Pads", "b", "4");
  ini.AddToStringList("Pads", "a", "5");
  EXPECT_EQ(ini.ReadKeyValueList("Pads"), (Pairs{{"z", "1"}, {"a", "2"}, {"z", "3"}, {"b", "4"}, {"a", "5"}}));

  ini.SetKeyValueList("Other", {{"B", "1"}, {"A", "2"}, {"B", "3"}});
  EXPECT_EQ(ini.ReadKeyValueList("Other"), (Pairs{{"B", "1"}, {"A", "2"}, {"B", "3"}}));
  EXPECT_TRUE(ini.ReadKeyValueList("Missing").empty());
}

// Whatever a caller stores, the file gives back the same settings and no others.
TEST(INISettings, NoSettingCanCreateAnother)
{
  struct Case
  {
    const char* section;
    const char* key;
    const char* value;
    const char* read_back; // null: the name is refused and nothing is stored
  };
  const Case cases[] = {
    {"S", "k", "line1\nInjected = yes", "line1Injected = yes"},
    {"S", "k", "a\r\n[Other]\r\nk = v\r\n", "a[Other]k = v"},
    {"S", "k", " \tpadded\t ", "padded"},
    {"S", "k", "in  side", "in  side"},
    {"S", "k", " \n ", ""},
    {"S", "a=b", "v", nullptr},
    {"S", "k\n[Other]\nj", "v", nullptr},
    {"S", "k\r", "v", nullptr},
    {"S", "[Other]", "v", nullptr},
    {"S", ";comment", "v", nullptr},
    {"S", "#comment", "v", nullptr},
    {"S", " k", "v", nullptr},
    {"S", "k\t", "v", nullptr},
    {"S", "", "v", nullptr},
    {"S]\nj = w", "k", "v", nullptr},
    {"S]", "k", "v", nullptr},
    {"S\r", "k", "v", nullptr},
    {" S", "k", "v", nullptr},
    {"S ", "k", "v", nullptr},
  };
  using Writer = void (*)(INISettingsInterface&, const Case&);
  const Writer writers[] = {
    [](INISettingsInterface& s, const Case& c) { s.SetStringValue(c.section, c.key, c.value); },
    [](INISettingsInterface& s, const Case& c) { s.SetStringList(c.section, c.key, {c.value}); },
    [](INISettingsInterface& s, const Case& c) { s.AddToStringList(c.section, c.key, c.value); },
    [](INISettingsInterface& s, const Case& c) { s.SetKeyValueList(c.section, {{"first", "x"}, {c.key, c.value}}); },
  };
  for (const Case& c : cases)
  {
    for (size_t w = 0; w < std::size(writers); w++)
    {
      SCOPED_TRACE(testing::PrintToString(std::string(c.section) + "/" + c.key + "/" + c.value) + " writer " +
                   std::to_string(w));
      ScratchDir dir;
      const std::string path = dir.File("s.ini");
      {
        INISettingsInterface ini(path);
        ini.SetIntValue("Marker", "m", 1);
        writers[w](ini, c);
        if (c.read_back)
        {
          EXPECT_EQ(ini.ReadStringList(c.section, c.key), (Strings{c.read_back}));
        }
        else
        {
          EXPECT_FALSE(ini.HasValue(c.section, c.key));
        }
        ASSERT_TRUE(ini.Save());
      }
      INISettingsInterface again(path);
      ASSERT_TRUE(again.ReadFile());
      EXPECT_FALSE(again.HasValue("S", "Injected"));
      EXPECT_FALSE(again.HasValue("Other", "k"));
      EXPECT_FALSE(again.HasValue("Other", "j"));
      EXPECT_FALSE(again.HasValue("S", "j"));
      EXPECT_EQ(again.ReadKeyValueList("Marker"), (Pairs{{"m", "1"}}));
      if (c.read_back)
      {
        EXPECT_EQ(again.ReadStringList(c.section, c.key), (Strings{c.read_back}));
      }
      else if (w != 3) // the key/value list keeps its good pair under a good section name
      {
        EXPECT_TRUE(again.ReadKeyValueList(c.section).empty());
      }
    }
  }

  ScratchDir dir;
  LogCapture log;
  INISettingsInterface ini(dir.File("s.ini"));
  ini.SetBoolValue("S", "a=b", true);
  ini.ClearSection("S]\n[T");
  EXPECT_TRUE(ini.HasNoValues());
  ASSERT_TRUE(ini.Save());
  EXPECT_EQ(ReadBytes(dir.File("s.ini")), "");
  EXPECT_NE(log.Text().find("Not storing INI key \"a=b\" in section \"S\": it holds '=' or a line break.\n"),
            std::string::npos)
    << log.Text();
  EXPECT_NE(log.Text().find("Not storing INI section \"S]\\n[T\": it holds ']' or a line break.\n"),
            std::string::npos)
    << log.Text();
}

TEST(INISettings, DestructorSavesOnlyWhatTheWritersMarked)
{
  struct Case { const char* name; void (*act)(INISettingsInterface&); bool saved; };
  const Case cases[] = {
    {"set a value", [](INISettingsInterface& s) { s.SetIntValue("S", "K", 1); }, true},
    {"set a list", [](INISettingsInterface& s) { s.SetStringList("S", "K", {}); }, true},
    {"remove a missing list value", [](INISettingsInterface& s) { s.RemoveFromStringList("S", "K", "x"); }, true},
    {"add a present list value", [](INISettingsInterface& s) { s.AddToStringList("Old", "K", "v"); }, false},
    {"add a new list value", [](INISettingsInterface& s) { s.AddToStringList("Old", "K", "w"); }, true},
    {"delete a missing key", [](INISettingsInterface& s) { s.DeleteValue("S", "K"); }, true},
    {"clear a section", [](INISettingsInterface& s) { s.ClearSection("S"); }, true},
    {"remove a missing section", [](INISettingsInterface& s) { s.RemoveSection("S"); }, false},
    {"remove a present section", [](INISettingsInterface& s) { s.RemoveSection("Old"); }, true},
    {"remove no empty section", [](INISettingsInterface& s) { s.RemoveEmptySections(); }, false},
    {"set a key/value list", [](INISettingsInterface& s) { s.SetKeyValueList("S", {{"K", "v"}}); }, false},
    {"clear", [](INISettingsInterface& s) { s.Clear(); }, false},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const std::string path = dir.File("s.ini");
    WriteBytes(path, "[Old]\nK = v\n");
    {
      INISettingsInterface ini(path);
      ASSERT_TRUE(ini.ReadFile());
      c.act(ini);
      fs::remove(path);
    }
    EXPECT_EQ(fs::exists(path), c.saved);
  }

  // An explicit save writes whatever the mark says, and clears it.
  ScratchDir dir;
  const std::string path = dir.File("s.ini");
  {
    INISettingsInterface ini(path);
    ini.SetKeyValueList("S", {{"K", "v"}});
    ASSERT_TRUE(ini.Save());
    EXPECT_EQ(ReadBytes(path), "[S]\nK = v\n");
    ini.SetIntValue("S", "K", 2);
    ASSERT_TRUE(ini.Save());
    fs::remove(path);
  }
  EXPECT_FALSE(fs::exists(path));
}

TEST(INISettings, FilesSavedUnchangedStayByteIdentical)
{
  // Files in the store's own layout: " = " between key and value, two blank lines between
  // sections and one before a key's comment.
  const char* const files[] = {
    "[EmuCore]\nKey = Value\nList = a\nList = b\n\n\n[Empty]\n\n\n[Other]\nX = 1\n",
    "[EmuCore]\r\nKey = Value\r\nList = a\r\nList = b\r\n\r\n\r\n[Empty]\r\n\r\n\r\n[Other]\r\nX = 1\r\n",
    "; settings\r\n\r\n\r\n[A]\r\n\r\n; about k\r\nk = 1\r\n\r\n\r\n[B]\r\nk = 2\r\n",
    "top = level\n\n\n[A]\nk = \n",
    "",
  };
  for (const char* text : files)
  {
    SCOPED_TRACE(text);
    LoadedFile file(text);
    ASSERT_TRUE(file.ini.Save());
    EXPECT_EQ(ReadBytes(file.path), text);
    EXPECT_EQ(FolderEntries(file.dir.path()), (Strings{"s.ini"}));
  }
}

TEST(INISettings, ChangesKeepTheFilesLineEndings)
{
  LoadedFile file("; note\r\n\r\n[A]\r\nk = 1\r\n");
  file.ini.SetIntValue("A", "k", 2);
  file.ini.SetStringValue("B", "n", "x");
  ASSERT_TRUE(file.ini.Save());
  EXPECT_EQ(ReadBytes(file.path), "; note\r\n\r\n\r\n[A]\r\nk = 2\r\n\r\n\r\n[B]\r\nn = x\r\n");

  // A new file is written with "\n".
  INISettingsInterface fresh(file.dir.File("new.ini"));
  fresh.SetIntValue("A", "k", 1);
  ASSERT_TRUE(fresh.Save());
  EXPECT_EQ(ReadBytes(file.dir.File("new.ini")), "[A]\nk = 1\n");
}

TEST(INISettings, SaveKeepsTheFilesPermissionsAndLinks)
{
  ScratchDir dir;
  for (const fs::perms mode : {fs::perms::owner_read | fs::perms::owner_write,
                               fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read})
  {
    SCOPED_TRACE(static_cast<int>(mode));
    WriteBytes(dir.File("private.ini"), "[A]\nk = 1\n");
    fs::permissions(dir.File("private.ini"), mode);
    INISettingsInterface ini(dir.File("private.ini"));
    ini.SetIntValue("A", "k", 2);
    ASSERT_TRUE(ini.Save());
    EXPECT_EQ(static_cast<int>(fs::status(dir.File("private.ini")).permissions()), static_cast<int>(mode));
  }

  // A chain of links, one relative and one absolute, to a file in another folder: the file is
  // replaced in its own folder and the links stay links.
  fs::create_directory(dir.path() / "real");
  WriteBytes(dir.File("real/s.ini"), "[A]\nk = 1\n");
  fs::create_symlink("real/s.ini", dir.path() / "relative.ini");
  fs::create_symlink(dir.path() / "relative.ini", dir.path() / "absolute.ini");
  {
    INISettingsInterface ini(dir.File("absolute.ini"));
    ASSERT_TRUE(ini.ReadFile());
    ini.SetIntValue("A", "k", 2);
    ASSERT_TRUE(ini.Save());
  }
  EXPECT_TRUE(fs::is_symlink(dir.path() / "absolute.ini"));
  EXPECT_TRUE(fs::is_symlink(dir.path() / "relative.ini"));
  EXPECT_EQ(ReadBytes(dir.File("real/s.ini")), "[A]\nk = 2\n");
  EXPECT_EQ(FolderEntries(dir.path() / "real"), (Strings{"s.ini"}));

  // A link to a file that does not exist yet creates the file.
  fs::create_symlink("real/new.ini", dir.path() / "dangling.ini");
  {
    INISettingsInterface ini(dir.File("dangling.ini"));
    ini.SetIntValue("B", "k", 3);
    ASSERT_TRUE(ini.Save());
  }
  EXPECT_TRUE(fs::is_symlink(dir.path() / "dangling.ini"));
  EXPECT_EQ(ReadBytes(dir.File("real/new.ini")), "[B]\nk = 3\n");
  EXPECT_EQ(FolderEntries(dir.path()),
            (Strings{"absolute.ini", "dangling.ini", "private.ini", "real", "relative.ini"}));

  // Links that lead round in a circle name no file to replace.
  fs::create_symlink("loop-b.ini", dir.path() / "loop-a.ini");
  fs::create_symlink("loop-a.ini", dir.path() / "loop-b.ini");
  INISettingsInterface loop(dir.File("loop-a.ini"));
  loop.SetIntValue("C", "k", 4);
  Error error;
  EXPECT_FALSE(loop.Save(&error));
  EXPECT_EQ(error.description.rfind("readlink() failed: errno " + std::to_string(ELOOP), 0), 0u) << error.description;
  EXPECT_TRUE(fs::is_symlink(dir.path() / "loop-a.ini"));
}

// A store marked as holding a secret is saved readable by its owner alone, new or replacing a
// file others could read.
TEST(INISettings, PrivateStoresAreSavedForTheOwnerAlone)
{
  ScratchDir dir;
  WriteBytes(dir.File("shared.ini"), "[A]\nk = 1\n");
  fs::permissions(dir.File("shared.ini"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                              fs::perms::others_read);
  for (const char* name : {"shared.ini", "new.ini"})
  {
    SCOPED_TRACE(name);
    INISettingsInterface ini(dir.File(name));
    ini.MarkPrivate();
    ini.SetStringValue("Achievements", "Token", "secret");
    ASSERT_TRUE(ini.Save());
    EXPECT_EQ(fs::status(dir.File(name)).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  }
}

TEST(INISettings, SaveWithoutAPathFailsAndWritesNothing)
{
  ScratchDir dir;
  INISettingsInterface ini("");
  ini.SetIntValue("S", "K", 1);
  Error error;
  EXPECT_FALSE(ini.Save(&error));
  EXPECT_EQ(error.description, "Filename is not set.");
  EXPECT_FALSE(ini.Save(nullptr));
  EXPECT_TRUE(FolderEntries(dir.path()).empty());
}

TEST(INISettings, FailedSavesLeaveTheOldFileAndNoTemporaryFile)
{
  ScratchDir dir;
  LogCapture log;

  // The temporary file cannot be created: its folder does not exist.
  {
    const std::string path = dir.File("missing/s.ini");
    INISettingsInterface ini(path);
    ini.SetIntValue("S", "K", 1);
    Error error;
    EXPECT_FALSE(ini.Save(&error));
    EXPECT_EQ(error.description.rfind("errno 2: ", 0), 0u) << error.description;
    EXPECT_NE(log.Text().find("Failed to save settings to '" + path + "'.\n"), std::string::npos);
  }

  // The rename fails: a folder stands where the file should go.
  {
    const std::string path = dir.File("folder.ini");
    fs::create_directory(path);
    WriteBytes(dir.File("folder.ini/inside"), "kept");
    INISettingsInterface ini(path);
    ini.SetIntValue("S", "K", 1);
    Error error;
    EXPECT_FALSE(ini.Save(&error));
    EXPECT_FALSE(error.description.empty());
    EXPECT_NE(log.Text().find("Failed to rename '" + path + ".X"), std::string::npos);
    EXPECT_EQ(ReadBytes(dir.File("folder.ini/inside")), "kept");
  }
  EXPECT_EQ(FolderEntries(dir.path()), (Strings{"folder.ini"}));
}

TEST(INISettings, AFailedWriteLeavesTheOldFile)
{
  LoadedFile file("[Old]\nK = v\n");
  INISettingsInterface& ini = file.ini;
  ini.SetStringValue("S", "Big", std::string(64 * 1024, 'x').c_str());

  // A file size limit makes the writes fail part way, as a full disk would.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit old_limit;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  rlimit small_limit = old_limit;
  small_limit.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small_limit), 0);
  Error error;
  const bool saved = ini.Save(&error);
  setrlimit(RLIMIT_FSIZE, &old_limit);

  EXPECT_FALSE(saved);
  EXPECT_EQ(error.description, "INI SaveFile() failed: -3");
  EXPECT_EQ(ReadBytes(file.path), "[Old]\nK = v\n");
  EXPECT_EQ(FolderEntries(file.dir.path()), (Strings{"s.ini"}));
  // Once writing works again, the same document saves.
  ASSERT_TRUE(ini.Save());
  EXPECT_EQ(ReadBytes(file.path), "[Old]\nK = v\n\n\n[S]\nBig = " + std::string(64 * 1024, 'x') + "\n");
}

// Outside input: whatever a file holds, loading it never fails unsafely, and what the store then
// writes loads again.
TEST(INISettings, MalformedFilesLoadAndSaveSafely)
{
  std::vector<std::string> files = {
    "[unterminated\nk = v\n",
    "no equals sign\n[A]\n=value without key\n",
    std::string("[A]\nk = v\0w\n[B\0]\nx = 1\n", 22),
    "[A]\nk = v",
    "[A]\nk = <<<END\nline\nEND\n",
    "\xEF\xBB\xBF[A]\nk = v\n",
    "\xFF\xFE[\xC3\x28]\n\x80 = \xBF\n",
    "[A]\r\rk = 1\r\n\n\r[B]\rm = 2",
    "   [ spaced ]   \n   key   =   value   \n",
    "[A]\n" + std::string(100000, 'k') + " = " + std::string(100000, 'v') + "\n",
    ";only a comment",
    "[A]\n;\n#\nk\n",
  };
  std::mt19937 random(7);
  const char alphabet[] = "[]=;#\r\n \tab\0\xff";
  for (int i = 0; i < 300; i++)
  {
    std::string text;
    const size_t length = random() % 120;
    for (size_t j = 0; j < length; j++)
      text.push_back(alphabet[random() % (sizeof(alphabet) - 1)]);
    files.push_back(text);
  }

  for (const std::string& text : files)
  {
    SCOPED_TRACE(testing::PrintToString(text.substr(0, 80)));
    ScratchDir dir;
    const std::string path = dir.File("s.ini");
    WriteBytes(path, text);
    {
      INISettingsInterface ini(path);
      ini.ReadFile();
      ini.SetStringValue("Added", "Key", "value");
      ASSERT_TRUE(ini.Save());
    }
    INISettingsInterface again(path);
    ASSERT_TRUE(again.ReadFile());
    EXPECT_EQ(again.ReadStringValue("Added", "Key", ""), "value");
  }

  // Well-formed text survives a file that holds a NUL: the parser stops there.
  ScratchDir dir;
  WriteBytes(dir.File("s.ini"), std::string("[A]\nk = 1\n\0[B]\nm = 2\n", 20));
  INISettingsInterface ini(dir.File("s.ini"));
  ini.ReadFile();
  EXPECT_EQ(ini.ReadIntValue("A", "k", 0), 1);
}
