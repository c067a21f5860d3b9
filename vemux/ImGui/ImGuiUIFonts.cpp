#include "vemux/ImGui/ImGuiUIFonts.h"

#include "common/FileSystem.h"
#include "vemux/Config/EmuFolders.h"

#include <map>
#include <mutex>

namespace {

struct UIFont
{
  const char* file;
  // The face of a collection, by family name.
  const char* face_name;
  bool colour;
};
constexpr UIFont kUIFonts[] = {
    {"fonts/Roboto-Regular.ttf", nullptr, false},
    // One face per language; the Japanese face draws Chinese and Korean text too.
    {"fonts/NotoSansCJK-Regular.ttc", "Noto Sans CJK JP", false},
    // The colour pictures of the emoji the UI writes.
    {"fonts/emojifont.otf", nullptr, true},
};

// The manager borrows the bytes for as long as it has an atlas, so a font stays mapped until the
// process ends; each path is mapped once.
const FileSystem::MappedView& MappedFont(const std::string& path)
{
  static std::mutex mutex;
  static std::map<std::string, FileSystem::MappedView> views;
  std::lock_guard lock(mutex);
  auto it = views.find(path);
  if (it == views.end() || !it->second.base)
    it = views.insert_or_assign(path, FileSystem::MapFileReadOnly(path.c_str())).first;
  return it->second;
}

} // namespace

std::vector<ImGuiManager::FontInfo> ImGuiManager::LoadUIFontList(std::string* error)
{
  std::vector<FontInfo> fonts;
  for (const UIFont& font : kUIFonts)
  {
    const std::string path = EmuFolders::ResolveResourcePath(font.file);
    const FileSystem::MappedView& view = MappedFont(path);
    if (!view.base)
    {
      *error = "cannot read " + path;
      return {};
    }
    FontInfo info;
    info.data = view.base;
    info.size = static_cast<uint32_t>(view.size);
    info.face_name = font.face_name;
    info.colour = font.colour;
    fonts.push_back(info);
  }
  return fonts;
}
