#include "vemux/Config/EmuFolders.h"
#include "vemux/Input/InputProfiles.h"

#include "common/Error.h"
#include "common/FileSystem.h"
#include "common/MemorySettingsInterface.h"
#include "common/Path.h"

#include "../common/EnvironmentOverride.h"
#include "ScratchFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A scratch tree with a program folder and a home folder; the home folder is HOME while the
// fixture lives, and the folder globals are restored afterwards.
class EmuFoldersTest : public ::testing::Test
{
protected:
  EmuFoldersTest()
    : m_program(m_dir.path() / "program"), m_home(m_dir.path() / "home"), m_home_variable("HOME", m_home.c_str()),
      m_config_variable("XDG_CONFIG_HOME", nullptr), m_saved_app_root(EmuFolders::AppRoot),
      m_saved_resources(EmuFolders::Resources), m_saved_user_resources(EmuFolders::UserResources)
  {
    fs::create_directories(m_program);
    fs::create_directories(m_home);
    EmuFolders::AppRoot = m_program.string();
  }
  ~EmuFoldersTest() override
  {
    EmuFolders::AppRoot = m_saved_app_root;
    EmuFolders::Resources = m_saved_resources;
    EmuFolders::UserResources = m_saved_user_resources;
  }

  ScratchDir m_dir;
  fs::path m_program;
  fs::path m_home;

private:
  EnvironmentOverride m_home_variable;
  EnvironmentOverride m_config_variable;
  std::string m_saved_app_root;
  std::string m_saved_resources;
  std::string m_saved_user_resources;
};

TEST_F(EmuFoldersTest, InputProfilesAreTheVisibleIniFilesOfTheProfileFolder)
{
  const std::string saved = EmuFolders::InputProfiles;
  const fs::path profiles = m_dir.path() / "profiles";
  EmuFolders::InputProfiles = profiles.string();
  EXPECT_TRUE(Pad::ListInputProfiles().empty()) << "a folder that does not exist lists nothing";

  fs::create_directories(profiles / "y.ini");
  for (const char* name : {"b.ini", "a b.ini", ".hidden.ini", "x.INI", "notes.txt", "c.ini.bak"})
    WriteBytes(profiles / name, "");
  EXPECT_EQ(Pad::ListInputProfiles(), (std::vector<std::string>{"a b", "b"}));
  EmuFolders::InputProfiles = saved;
}

} // namespace

TEST_F(EmuFoldersTest, ProgramFolderIsTheModulesFolder)
{
  EmuFolders::DetectProgramFolder();
  EXPECT_EQ(EmuFolders::AppRoot, fs::path(FileSystem::ModulePath()).parent_path().string());
}

struct DataRootCase
{
  const char* name;
  bool portable_ini;
  const char* portable_txt; // null: no file
  bool documents;
  const char* data_root;    // relative to the program folder, or to the home folder with "~/"
};

const DataRootCase kDataRootCases[] = {
  {"documents", false, nullptr, true, "~/Documents/VEMUX"},
  {"portable ini", true, nullptr, true, ""},
  {"portable text", false, "  data \n", true, "data"},
  {"both files", true, "data", false, "data"},
  {"empty portable text", false, "", true, ""},
  {"no documents folder", false, nullptr, false, ""},
};

TEST_F(EmuFoldersTest, DataRootFollowsThePortableRules)
{
  for (const DataRootCase& c : kDataRootCases)
  {
    SCOPED_TRACE(c.name);
    fs::remove_all(m_program);
    fs::remove_all(m_home);
    fs::create_directories(m_program);
    fs::create_directories(m_home);
    if (c.portable_ini)
      WriteBytes(m_program / "portable.ini", "");
    if (c.portable_txt)
      WriteBytes(m_program / "portable.txt", c.portable_txt);
    if (c.documents)
      fs::create_directories(m_home / "Documents");

    Error error;
    ASSERT_TRUE(EmuFolders::DetectDataRoot(&error)) << error.description;
    const std::string expected = std::string(c.data_root).starts_with("~/")
                                   ? Path::Join(m_home.string(), c.data_root + 2)
                                   : Path::Join(m_program.string(), c.data_root);
    EXPECT_EQ(EmuFolders::DataRoot, expected);
    EXPECT_EQ(EmuFolders::Settings, Path::Join(expected, "inis"));
    EXPECT_TRUE(fs::is_directory(EmuFolders::Settings));
  }
}

TEST_F(EmuFoldersTest, DataRootFailsWhenItCannotBeCreated)
{
  EmuFolders::AppRoot = (m_dir.path() / "missing" / "program").string();
  Error error;
  EXPECT_FALSE(EmuFolders::DetectDataRoot(&error));
  EXPECT_EQ(EmuFolders::DataRoot, EmuFolders::AppRoot);
  EXPECT_TRUE(error.description.starts_with("mkdir() failed: ")) << error.description;
}

TEST_F(EmuFoldersTest, FolderSettingsResolveAgainstTheirRoot)
{
  struct Case
  {
    const char* stored; // null: no key
    const char* expected;
  };
  const Case cases[] = {
    {"/mnt/games/bios", "/mnt/games/bios"},
    {"bios2", "/data/bios2"},
    {nullptr, "/data/bios"},
    {"", "/data"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.stored ? c.stored : "(missing)");
    MemorySettingsInterface si;
    if (c.stored)
      si.SetStringValue("Folders", "Bios", c.stored);
    EXPECT_EQ(EmuFolders::ReadFolderSetting(si, "/data", "Bios", "bios"), c.expected);
  }
}

TEST_F(EmuFoldersTest, DefaultsWrittenAndLoadedGiveTheDefaultFolders)
{
  EmuFolders::DataRoot = "/data";
  EmuFolders::Settings = "/data/inis";
  EmuFolders::Resources = "/lib/resources";
  MemorySettingsInterface si;
  EmuFolders::WriteDefaults(si); // the keys and names written are in the table of stored defaults

  LogCapture log;
  EmuFolders::LoadFromSettings(si);
  EXPECT_EQ(log.Text(), "BIOS Directory: /data/bios\n"
                        "Snapshots Directory: /data/snaps\n"
                        "Savestates Directory: /data/sstates\n"
                        "MemoryCards Directory: /data/memcards\n"
                        "Logs Directory: /data/logs\n"
                        "Cheats Directory: /data/cheats\n"
                        "Patches Directory: /data/patches\n"
                        "Covers Directory: /data/covers\n"
                        "Game Settings Directory: /data/gamesettings\n"
                        "Resources Directory: /lib/resources\n"
                        "User Resources Directory: /data/resources\n"
                        "Cache Directory: /data/cache\n"
                        "Textures Directory: /data/textures\n"
                        "Input Profile Directory: /data/inputprofiles\n"
                        "Video Dumping Directory: /data/videos\n"
                        "Debugger Layouts Directory: /data/inis/debuggerlayouts\n"
                        "Debugger Settings Directory: /data/inis/debuggersettings\n");
}

TEST_F(EmuFoldersTest, EnsureFoldersExistTriesEveryFolder)
{
  EmuFolders::DataRoot = (m_dir.path() / "data").string();
  EmuFolders::Settings = (m_dir.path() / "data" / "inis").string();
  fs::create_directories(EmuFolders::DataRoot);
  MemorySettingsInterface si;
  si.SetStringValue("Folders", "Bios", (m_dir.path() / "no" / "such" / "bios").c_str());
  EmuFolders::LoadFromSettings(si);
  EXPECT_FALSE(EmuFolders::EnsureFoldersExist()); // the Bios folder's parent is missing
  for (const std::string* folder : {&EmuFolders::Settings, &EmuFolders::Videos, &EmuFolders::DebuggerSettings})
    EXPECT_TRUE(fs::is_directory(*folder)) << *folder;

  si.DeleteValue("Folders", "Bios");
  EmuFolders::LoadFromSettings(si);
  EXPECT_TRUE(EmuFolders::EnsureFoldersExist()); // existing folders count as made
  EXPECT_TRUE(fs::is_directory(EmuFolders::Bios));
}

TEST_F(EmuFoldersTest, UserResourcesOverrideShippedOnes)
{
  const fs::path shipped = m_dir.path() / "shipped";
  const fs::path user = m_dir.path() / "user";
  fs::create_directories(shipped / "fonts");
  fs::create_directories(user / "fonts");
  WriteBytes(shipped / "fonts" / "a.ttf", "");
  WriteBytes(shipped / "fonts" / "b.ttf", "");
  WriteBytes(user / "fonts" / "b.ttf", "");
  EmuFolders::Resources = shipped.string();
  EmuFolders::UserResources = user.string();

  {
    LogCapture log;
    EXPECT_EQ(EmuFolders::ResolveResourcePath("fonts/a.ttf"), (shipped / "fonts" / "a.ttf").string());
    EXPECT_EQ(log.Text(), "");
  }
  {
    LogCapture log;
    EXPECT_EQ(EmuFolders::ResolveResourcePath("fonts/b.ttf"), (user / "fonts" / "b.ttf").string());
    EXPECT_EQ(log.Text(), "Using user-provided resource file fonts/b.ttf\n");
  }
  {
    EmuFolders::UserResources = shipped.string();
    LogCapture log;
    EXPECT_EQ(EmuFolders::ResolveResourcePath("fonts/a.ttf"), (shipped / "fonts" / "a.ttf").string());
    EXPECT_EQ(log.Text(), "");
  }
  EmuFolders::Resources.clear();
  EmuFolders::UserResources.clear();
  EXPECT_EQ(EmuFolders::ResolveResourcePath("fonts/a.ttf"), "/fonts/a.ttf");
}
