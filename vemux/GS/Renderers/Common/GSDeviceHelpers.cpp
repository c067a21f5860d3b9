#include "vemux/GS/Renderers/Common/GSDevice.h"

#include "common/FileSystem.h"
#include "common/Path.h"
#include "vemux/Config/EmuFolders.h"

#include <algorithm>
#include <string_view>

GSRect GSDevice::GetTextureCopyArea(const GSRect& texture_rect, const GSRect& draw_rect)
{
  if (!(draw_rect.left < draw_rect.right && draw_rect.top < draw_rect.bottom))
    return draw_rect;
  const float draw_area = float(draw_rect.right - draw_rect.left) * float(draw_rect.bottom - draw_rect.top);
  const float texture_area =
    float(texture_rect.right - texture_rect.left) * float(texture_rect.bottom - texture_rect.top);
  // A copy of nearly everything costs no more than a copy of everything, and keeps it whole.
  if (draw_area / texture_area >= 0.95f)
    return texture_rect;
  return GSRect{std::max(draw_rect.left & ~3, texture_rect.left), std::max(draw_rect.top & ~3, texture_rect.top),
                std::min((draw_rect.right + 3) & ~3, texture_rect.right),
                std::min((draw_rect.bottom + 3) & ~3, texture_rect.bottom)};
}

void GSDevice::FillSpriteExpandIndices(uint16_t* destination)
{
  for (uint32_t q = 0; q < kSpriteExpandIndexCount / 6; q++)
  {
    const auto v = static_cast<uint16_t>(q * 4);
    const uint16_t quad[6] = {v, uint16_t(v + 1), uint16_t(v + 2), uint16_t(v + 1), uint16_t(v + 2), uint16_t(v + 3)};
    std::copy(quad, quad + 6, destination + q * 6);
  }
}

bool GSDevice::ExpandCASIncludes(std::string& source)
{
  const std::optional<std::string> ffx_a = ReadResourceTextFile("shaders/common/ffx_a.h");
  const std::optional<std::string> ffx_cas = ReadResourceTextFile("shaders/common/ffx_cas.h");
  if (!ffx_a || !ffx_cas)
    return false;

  // Inserted texts are not searched again, so a header naming itself cannot loop.
  auto replace_all = [&](std::string_view include_line, const std::string& text) {
    for (size_t pos = source.find(include_line); pos != std::string::npos;
         pos = source.find(include_line, pos + text.size()))
      source.replace(pos, include_line.size(), text);
  };
  replace_all("#include \"ffx_a.h\"", *ffx_a);
  replace_all("#include \"ffx_cas.h\"", *ffx_cas);
  return true;
}

std::optional<std::string> ReadResourceTextFile(const char* relative_path)
{
  return FileSystem::LoadFileText(Path::Join(EmuFolders::Resources, relative_path).c_str());
}
