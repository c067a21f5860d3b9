#pragma once

#include "common/FileSystem.h"
#include "vemux/Config/EmuFolders.h"
#include "vemux/ImGui/ImGuiManager.h"

#include <cstdint>
#include <string>
#include <vector>

// The UI text font of the resources folder handed to the ImGui manager, which borrows the bytes:
// they are taken back from it before they go.
class UITextFont
{
public:
  ~UITextFont()
  {
    if (!m_bytes.empty())
      ImGuiManager::SetFonts({});
  }

  // False when the font file cannot be read.
  bool Use()
  {
    const std::string path = EmuFolders::Resources + "/fonts/Roboto-Regular.ttf";
    m_bytes = FileSystem::LoadFileBytes(path.c_str()).value_or(std::vector<uint8_t>());
    if (m_bytes.empty())
      return false;
    ImGuiManager::FontInfo font;
    font.data = m_bytes.data();
    font.size = static_cast<uint32_t>(m_bytes.size());
    ImGuiManager::SetFonts({font});
    return true;
  }

private:
  std::vector<uint8_t> m_bytes;
};
