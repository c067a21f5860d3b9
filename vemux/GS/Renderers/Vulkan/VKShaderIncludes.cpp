#include "vemux/GS/Renderers/Vulkan/VKShaderIncludes.h"

#include "common/Path.h"
#include "vemux/GS/Renderers/Common/GSDevice.h"

#include <algorithm>

namespace {

// Deeper than any real nesting; it ends files that include each other.
constexpr int kMaxIncludeDepth = 8;

std::string_view SkipBlanks(std::string_view text)
{
  const size_t start = text.find_first_not_of(" \t");
  return start == std::string_view::npos ? std::string_view() : text.substr(start);
}

// The name in an include line ("name" or <name>); empty for any other line.
std::string_view IncludedName(std::string_view line)
{
  line = SkipBlanks(line);
  if (!line.starts_with('#'))
    return {};
  line = SkipBlanks(line.substr(1));
  if (!line.starts_with("include"))
    return {};
  line = SkipBlanks(line.substr(7));
  if (line.empty() || (line[0] != '"' && line[0] != '<'))
    return {};
  const size_t end = line.find(line[0] == '"' ? '"' : '>', 1);
  return end == std::string_view::npos ? std::string_view() : line.substr(1, end - 1);
}

void AppendIncludedTextsAt(std::string_view source, std::string_view name, std::string& texts, int depth)
{
  if (depth >= kMaxIncludeDepth || source.find("include") == std::string_view::npos)
    return;
  for (size_t start = 0; start < source.size();)
  {
    const size_t end = std::min(source.find('\n', start), source.size());
    const std::string_view requested = IncludedName(source.substr(start, end - start));
    start = end + 1;
    const std::string path = requested.empty() ? std::string() : VKShaderIncludes::Resolve(name, requested);
    if (path.empty())
      continue;
    if (const std::optional<std::string> text = VKShaderIncludes::Read(path))
    {
      texts += *text;
      AppendIncludedTextsAt(*text, path, texts, depth + 1);
    }
  }
}

} // namespace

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

void VKShaderIncludes::AppendIncludedTexts(std::string_view source, std::string_view name, std::string& texts)
{
  AppendIncludedTextsAt(source, name, texts, 0);
}
