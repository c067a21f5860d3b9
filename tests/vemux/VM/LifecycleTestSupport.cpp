#include "LifecycleTestSupport.h"

#include "vemux/CDVD/CdvdSource.h"
#include "vemux/Config/Config.h"
#include "vemux/Config/EmuFolders.h"
#include "vemux/Config/HostSettings.h"
#include "vemux/ImGui/ImGuiManagerState.h"
#include "vemux/VM/VMLifecycle.h"

#include <filesystem>
#include <fstream>
#include <sstream>

std::string LifecycleFixture(const std::string& name)
{
  return std::string(LIFECYCLE_FIXTURES_DIR) + "/" + name;
}

std::string FixtureValue(const std::string& file, const std::string& key)
{
  std::ifstream in(LifecycleFixture(file));
  std::string line;
  while (std::getline(in, line))
  {
    if (line.rfind(key + "=", 0) == 0)
      return line.substr(key.size() + 1);
  }
  return {};
}

size_t CountOf(const std::string& text, const std::string& part)
{
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

MemorySettingsInterface& LifecycleTest::Base()
{
  static MemorySettingsInterface base;
  static const bool installed = [] {
    Host::Internal::SetBaseSettingsLayer(&base);
    // The database is read once per process.
    EmuFolders::Resources = LIFECYCLE_FIXTURES_DIR;
    return true;
  }();
  (void)installed;
  return base;
}

void LifecycleTest::ResetBase()
{
  MemorySettingsInterface& base = Base();
  base.Clear();
  base.SetStringValue("Filenames", "BIOS", "boot.rom");
  base.SetStringList("Pad1", "Cross", {"Keyboard/X"});
}

void LifecycleTest::SetUp()
{
  ResetBase();
  EmuFolders::Bios = LIFECYCLE_FIXTURES_DIR;
  for (std::string* folder :
       {&EmuFolders::GameSettings, &EmuFolders::InputProfiles, &EmuFolders::Savestates, &EmuFolders::Logs})
    *folder = dir.path().string();
  VMManager::LoadSettings();
  ImGuiManager::Internal::TakePostedOSDMessages();
}

void LifecycleTest::TearDown()
{
  if (VMManager::CurrentVMState() != VMRunState::None)
    VMManager::Shutdown(false);
  Base().Clear();
  VMManager::LoadSettings();
}

std::string LifecycleTest::Scratch(const char* name, const std::string& bytes)
{
  const std::string path = dir.File(name);
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}
