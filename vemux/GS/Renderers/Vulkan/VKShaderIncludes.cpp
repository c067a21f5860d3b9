#include "vemux/GS/Renderers/Vulkan/VKShaderIncludes.h"

#include "common/Path.h"
#include "vemux/GS/Renderers/Common/GSDevice.h"

std::string VKShaderIncludes::Resolve(std::string_view requesting, std::string_view requested)
{
  const std::string_view folder =
    requesting == kSourceName ? std::string_view("vulkan") : Path::DirectoryPart(requesting);
  const std::string path =
    Path::ResolveDotSegments(folder.empty() ? std::string(requested) : Path::Join(folder, requested));
  const std::string_view first = std::string_view(path).substr(0, path.find('/'));
  if (path.empty() || Path::HasAbsoluteRoot(path) || first == "..")
    return {};
  return path;
}

std::optional<std::string> VKShaderIncludes::Read(std::string_view path)
{
  return ReadResourceTextFile(Path::Join("shaders", path).c_str());
}
