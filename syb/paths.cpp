#include "syb/util.h"

#include <vector>

namespace syb {

namespace {

bool is_separator(char c)
{
  return c == '/' || c == '\\';
}

bool is_ascii_letter(char c)
{
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The text up to its first NUL, as a C string would end there.
std::string_view up_to_nul(const std::string& text)
{
  return std::string_view(text.c_str());
}

// A backslash before the first '/' means the recording tool wrote backslashes.
bool uses_backslash(std::string_view text)
{
  for (const char c : text)
  {
    if (c == '/')
      return false;
    if (c == '\\')
      return true;
  }
  return false;
}

bool has_drive_root(std::string_view path)
{
  return path.size() >= 3 && path[1] == ':' && is_separator(path[2]);
}

} // namespace

std::string join_path(const std::string& base, const std::string& path)
{
  const std::string_view base_text = up_to_nul(base);
  const std::string_view path_text = up_to_nul(path);
  const bool use_backslash = uses_backslash(base_text.empty() ? path_text : base_text);

  const bool stands_alone = base_text.empty() || (!path_text.empty() && is_separator(path_text[0])) ||
                            has_drive_root(path_text);
  if (stands_alone)
    return normalise_path(path.c_str(), use_backslash);

  std::string joined(base_text);
  joined += '/';
  joined += path_text;
  return normalise_path(joined.c_str(), use_backslash);
}

std::string normalise_path(const char* path, bool use_backslash)
{
  std::string_view rest(path);
  const char separator = use_backslash ? '\\' : '/';

  std::string output;
  if (!rest.empty() && is_separator(rest[0]))
  {
    output += separator;
  }
  else if (has_drive_root(rest) && is_ascii_letter(rest[0]))
  {
    output += static_cast<char>(rest[0] & ~0x20);
    output += ':';
    output += separator;
    rest.remove_prefix(2);
  }
  // The root's separators belong to the root, not to an empty first component.
  if (!output.empty())
  {
    while (!rest.empty() && is_separator(rest[0]))
      rest.remove_prefix(1);
  }

  // A run of separators of any length is one separator; a trailing one leaves an empty last
  // component, so that the output ends with a separator too. "." components go, and ".." takes
  // the component before it away unless it has none or that one is ".." too.
  std::vector<std::string_view> components;
  for (;;)
  {
    size_t end = 0;
    while (end < rest.size() && !is_separator(rest[end]))
      end++;
    const std::string_view component = rest.substr(0, end);
    if (component == "..")
    {
      if (!components.empty() && components.back() != "..")
        components.pop_back();
      else
        components.push_back(component);
    }
    else if (component != ".")
    {
      components.push_back(component);
    }

    while (end < rest.size() && is_separator(rest[end]))
      end++;
    if (end == rest.size() && (end == 0 || !is_separator(rest[end - 1])))
      break;
    rest.remove_prefix(end);
  }

  for (size_t i = 0; i < components.size(); i++)
  {
    if (i > 0)
      output += separator;
    output += components[i];
  }
  return output;
}

} // namespace syb
