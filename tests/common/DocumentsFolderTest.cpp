#include "common/DocumentsFolder.h"

#include "EnvironmentOverride.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

struct UserDirsCase
{
  const char* text;
  const char* folder;
};

const UserDirsCase kUserDirsCases[] = {
  {"XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n", "/home/u/Documents"},
  {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", "/home/u/Dokumente"},
  {"XDG_DOCUMENTS_DIR=\"/srv/docs/\"", "/srv/docs"},
  {"XDG_DOCUMENTS_DIR=\"$HOME\"", "/home/u"},
  {"XDG_DOCUMENTS_DIR=\"$HOME/My \\\"Files\\\"\"", "/home/u/My \"Files\""},
  {"XDG_DOCUMENTS_DIR=\"/a\"\nXDG_DOCUMENTS_DIR=\"/b\"\n", "/b"}, // the last line wins
  {"XDG_DOCUMENTS_DIR=\"/a\"\nXDG_DOCUMENTS_DIR=\"relative\"\n", "/a"}, // an unusable line is passed over
  {"XDG_DOCUMENTS_DIR=\"$HOMEWORK/x\"", ""},
  {"XDG_DOCUMENTS_DIR=$HOME/Documents", ""}, // unquoted
  {"XDG_DOCUMENTS_DIR=\"$HOME/Documents", ""},
  {"XDG_DOCUMENTS_DIR=\"a\"b\"", ""},
  {"# XDG_DOCUMENTS_DIR=\"/commented\"", ""},
  {"XDG_DOCUMENTS_DIRX=\"/other\"", ""},
  {"", ""},
  {"=\n==\n\"\n", ""},
};

TEST(DocumentsFolder, ReadsTheUserDirsText)
{
  for (const UserDirsCase& c : kUserDirsCases)
  {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(HostPlatform::DocumentsFolderFromUserDirs(c.text, "/home/u"), c.folder);
  }
  EXPECT_EQ(HostPlatform::DocumentsFolderFromUserDirs("XDG_DOCUMENTS_DIR=\"$HOME/D\"", ""), "");
}

TEST(DocumentsFolder, FollowsTheUserDirsFileThenTheHomeFolder)
{
  char name[] = "/tmp/vemux-home-XXXXXX";
  ASSERT_TRUE(mkdtemp(name));
  const std::filesystem::path home = name;
  EnvironmentOverride home_variable("HOME", name);
  EnvironmentOverride config_variable("XDG_CONFIG_HOME", nullptr);

  EXPECT_EQ(HostPlatform::DocumentsFolder(), ""); // no Documents folder yet
  std::filesystem::create_directory(home / "Documents");
  EXPECT_EQ(HostPlatform::DocumentsFolder(), (home / "Documents").string());

  std::filesystem::create_directories(home / ".config");
  std::ofstream(home / ".config/user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n";
  EXPECT_EQ(HostPlatform::DocumentsFolder(), ""); // named, but not there
  std::filesystem::create_directory(home / "Papers");
  EXPECT_EQ(HostPlatform::DocumentsFolder(), (home / "Papers").string());

  {
    std::filesystem::create_directories(home / "elsewhere");
    std::ofstream(home / "elsewhere/user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME\"\n";
    EnvironmentOverride moved_config("XDG_CONFIG_HOME", (home / "elsewhere").c_str());
    EXPECT_EQ(HostPlatform::DocumentsFolder(), home.string());
  }
  {
    EnvironmentOverride no_home("HOME", nullptr);
    EXPECT_EQ(HostPlatform::DocumentsFolder(), "");
  }
  std::filesystem::remove_all(home);
}
