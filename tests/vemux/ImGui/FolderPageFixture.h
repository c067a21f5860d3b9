// The folders page in a window of its own, with the machine's folders restored afterwards, and
// folders the tests make outside the data root.
#pragma once

#include "SettingsPagesIIFixture.h"

#include "vemux/ImGui/FullscreenUISettingsPages.h"

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

class FolderPageTest : public SettingsPagesTest
{
protected:
  FolderPageTest()
  {
    screen = Page(FullscreenUI::DrawFolderSettingsPage);
    for (std::string* folder : Folders())
      m_saved.push_back(*folder);
  }
  ~FolderPageTest() override
  {
    for (size_t i = 0; i < m_saved.size(); ++i)
      *Folders()[i] = m_saved[i];
    if (!m_outside.empty())
      std::filesystem::remove_all(m_outside);
  }

  static std::vector<std::string*> Folders()
  {
    using namespace EmuFolders;
    return {&Settings, &Bios,    &Snapshots,     &Savestates, &MemoryCards, &Logs,     &Cheats,
            &Patches,  &Covers,  &GameSettings,  &Cache,      &Textures,    &InputProfiles,
            &Videos,   &UserResources, &DebuggerLayouts, &DebuggerSettings};
  }

  // A folder under another top-level folder than the data root's.
  std::string Outside()
  {
    char name[] = "/dev/shm/folders-XXXXXX";
    EXPECT_NE(mkdtemp(name), nullptr);
    m_outside = name;
    return m_outside;
  }

  std::vector<std::string> m_saved;
  std::string m_outside;
};
