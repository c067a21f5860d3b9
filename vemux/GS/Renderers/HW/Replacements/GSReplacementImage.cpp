#include "vemux/GS/Renderers/HW/Replacements/GSReplacementImage.h"

#include "common/Path.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string_view>

namespace {

// The extension is a case-insensitive prefix of `name`.
bool ExtensionNames(std::string_view extension, std::string_view name)
{
  if (extension.size() > name.size())
    return false;
  for (size_t i = 0; i < extension.size(); i++)
  {
    if (std::tolower(static_cast<unsigned char>(extension[i])) != name[i])
      return false;
  }
  return true;
}

} // namespace

GSTextureReplacements::ReplacementImageLoader GSTextureReplacements::LoaderForFileName(const std::string& path)
{
  const std::string_view extension = Path::ExtensionOf(path);
  if (extension.empty())
    return nullptr;
  if (ExtensionNames(extension, "png"))
    return LoadPNGReplacement;
  if (ExtensionNames(extension, "dds"))
    return LoadDDSReplacement;
  return nullptr;
}

uint32_t GSTextureReplacements::FullMipChainLength(uint32_t width, uint32_t height)
{
  return static_cast<uint32_t>(std::floor(std::log2(static_cast<float>(std::max(width, height))))) + 1;
}
