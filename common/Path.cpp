#include "common/Path.h"

#include "common/Assertions.h"
#include "common/HexDigit.h"
#include "common/TextUtil.h"

namespace {

constexpr char kSeparator = '/';

bool IsSeparator(char c)
{
  return c == kSeparator;
}

void TrimTrailingSeparators(std::string& path)
{
  while (path.size() > 1 && IsSeparator(path.back()))
    path.pop_back();
}

size_t LastSeparator(std::string_view path)
{
  return path.rfind(kSeparator);
}

// Characters that some file system refuses in a name.
bool IsUnsafeInFileName(uint32_t c, bool replace_slashes)
{
  if (c < 32)
    return true;
  switch (c)
  {
    case '"':
    case '*':
    case ':':
    case '<':
    case '>':
    case '?':
    case '|':
      return true;
    case '/':
    case '\\':
      return replace_slashes;
    default:
      return false;
  }
}

// Decoding reads any character that is not a hexadecimal digit as 0.
int HexValueOrZero(char c)
{
  return HexDigitValue(c) < 0 ? 0 : HexDigitValue(c);
}

} // namespace

namespace Path {

bool HasAbsoluteRoot(std::string_view path)
{
  return !path.empty() && IsSeparator(path.front());
}

bool AppendNormalized(std::string& dest, std::string_view path)
{
  bool last_was_separator = !dest.empty() && IsSeparator(dest.back());
  for (const char c : path)
  {
    if (IsSeparator(c))
    {
      if (!last_was_separator)
        dest.push_back(kSeparator);
      last_was_separator = true;
    }
    else
    {
      dest.push_back(c);
      last_was_separator = false;
    }
  }
  return last_was_separator;
}

std::string NormalizeSeparators(std::string_view path)
{
  std::string result;
  result.reserve(path.size());
  AppendNormalized(result, path);
  TrimTrailingSeparators(result);
  return result;
}

std::string Join(std::string_view first, std::string_view second)
{
  std::string result;
  result.reserve(first.size() + second.size() + 1);
  AppendNormalized(result, first);
  while (!result.empty() && IsSeparator(result.back()))
    result.pop_back();
  result.push_back(kSeparator);
  AppendNormalized(result, second);
  TrimTrailingSeparators(result);
  return result;
}

std::vector<std::string_view> SplitIntoParts(std::string_view path)
{
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (start < path.size())
  {
    size_t end = path.find(kSeparator, start);
    if (end == std::string_view::npos)
      end = path.size();
    if (end > start)
      parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

std::string JoinParts(const std::vector<std::string_view>& parts)
{
  std::string result;
  for (size_t i = 0; i < parts.size(); i++)
  {
    if (i > 0)
      result.push_back(kSeparator);
    result.append(parts[i]);
  }
  return result;
}

// The root is not a component here, so an absolute path keeps its leading separator.
std::string ResolveDotSegments(std::string_view path)
{
  const std::vector<std::string_view> parts = SplitIntoParts(path);
  std::vector<std::string_view> kept;
  for (const std::string_view part : parts)
  {
    if (part == "..")
    {
      if (!kept.empty() && kept.back() != "..")
        kept.pop_back();
      else
        kept.push_back(part);
    }
    else if (part != "." || parts.size() == 1)
    {
      kept.push_back(part);
    }
  }
  return (HasAbsoluteRoot(path) ? std::string(1, kSeparator) : std::string()) + JoinParts(kept);
}

// Every absolute path shares the root, so two absolute paths always have a relative form.
std::string RelativeTo(std::string_view path, std::string_view base)
{
  const std::vector<std::string_view> path_parts = SplitIntoParts(path);
  if (!HasAbsoluteRoot(path) || !HasAbsoluteRoot(base))
    return JoinParts(path_parts);

  const std::vector<std::string_view> base_parts = SplitIntoParts(base);
  size_t shared = 0;
  while (shared < path_parts.size() && shared < base_parts.size() && path_parts[shared] == base_parts[shared])
    shared++;
  std::vector<std::string_view> relative(base_parts.size() - shared, "..");
  relative.insert(relative.end(), path_parts.begin() + static_cast<ptrdiff_t>(shared), path_parts.end());
  return JoinParts(relative);
}

std::string_view ExtensionOf(std::string_view path)
{
  const size_t dot = path.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : path.substr(dot + 1);
}

std::string SwapExtension(std::string_view path, std::string_view new_extension)
{
  const size_t dot = path.rfind('.');
  if (dot == std::string_view::npos)
    return std::string(path);
  std::string result(path.substr(0, dot + 1));
  result.append(new_extension);
  return result;
}

std::string_view DirectoryPart(std::string_view path)
{
  const size_t separator = LastSeparator(path);
  return separator == std::string_view::npos ? std::string_view() : path.substr(0, separator);
}

std::string_view FileNamePart(std::string_view path)
{
  const size_t separator = LastSeparator(path);
  return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

std::string_view StemPart(std::string_view path)
{
  const std::string_view name = FileNamePart(path);
  const size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? name : name.substr(0, dot);
}

std::string WithFileName(std::string_view path, std::string_view new_name)
{
  const size_t separator = LastSeparator(path);
  std::string result(separator == std::string_view::npos ? std::string_view() : path.substr(0, separator + 1));
  result.append(new_name);
  return result;
}

std::string InsertDirectoryBeforeName(std::string_view path, std::string_view dir)
{
  if (dir.empty())
    return NormalizeSeparators(path);

  const size_t separator = LastSeparator(path);
  if (separator == std::string_view::npos)
  {
    std::string result(dir);
    result.push_back(kSeparator);
    result.append(path);
    return result;
  }

  std::string result;
  AppendNormalized(result, path.substr(0, separator + 1));
  if (!result.empty() && !IsSeparator(result.back()))
    result.push_back(kSeparator);
  AppendNormalized(result, dir);
  const std::string_view name = path.substr(separator + 1);
  if (!name.empty())
  {
    result.push_back(kSeparator);
    AppendNormalized(result, name);
  }
  return result;
}

std::string CleanFileName(std::string_view name, bool replace_slashes)
{
  std::string result;
  result.reserve(name.size());
  for (size_t offset = 0; offset < name.size();)
  {
    uint32_t c;
    offset += TextUtil::DecodeUtf8At(name, offset, &c);
    TextUtil::AppendUtf8(result, IsUnsafeInFileName(c, replace_slashes) ? '_' : c);
  }
  if (!result.empty() && result.back() == '.')
    result.back() = '_';
  return result;
}

void CleanFileNameInPlace(std::string& name, bool replace_slashes)
{
  name = CleanFileName(name, replace_slashes);
}

bool IsUsableFileName(std::string_view name, bool slashes_allowed)
{
  for (size_t offset = 0; offset < name.size();)
  {
    uint32_t c;
    offset += TextUtil::DecodeUtf8At(name, offset, &c);
    if (IsUnsafeInFileName(c, !slashes_allowed))
      return false;
  }
  return name.empty() || name.back() != '.';
}

std::string PercentEncode(std::string_view text)
{
  static constexpr char kHex[] = "0123456789abcdef";
  std::string result;
  result.reserve(text.size() + (text.size() + 3) / 4 * 3);
  for (const char c : text)
  {
    const unsigned char byte = static_cast<unsigned char>(c);
    const bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                       std::string_view("!'()*-._~").find(c) != std::string_view::npos;
    if (plain)
    {
      result.push_back(c);
    }
    else
    {
      result.push_back('%');
      result.push_back(kHex[byte >> 4]);
      result.push_back(kHex[byte & 15]);
    }
  }
  return result;
}

std::string PercentDecode(std::string_view text)
{
  std::string result;
  result.reserve(text.size());
  for (size_t i = 0; i < text.size(); i++)
  {
    if (text[i] != '%')
    {
      result.push_back(text[i]);
      continue;
    }
    if (i + 2 >= text.size())
      break; // a '%' without two characters behind it ends the text
    result.push_back(static_cast<char>(HexValueOrZero(text[i + 1]) << 4 | HexValueOrZero(text[i + 2])));
    i += 2;
  }
  return result;
}

// The first component goes in as it is; the others are percent-encoded.
std::string CreateFileURL(std::string_view path)
{
  const std::vector<std::string_view> parts = SplitIntoParts(path);
  std::string url = "file://";
  if (parts.empty())
  {
    ReportAssertionFailure("common/FileSystem", __LINE__, "Path::CreateFileURL", "Trying to create a URL from an empty path.");
    return url;
  }
  // A Linux path has no drive component to carry over verbatim: every component is encoded.
  for (std::string_view part : parts)
  {
    url.push_back('/');
    url.append(PercentEncode(part));
  }
  return url;
}

} // namespace Path
