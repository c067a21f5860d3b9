#include "launcher/IniFile.h"

#include "platform/posix/FileReading.h"
#include "platform/posix/FileWriting.h"

namespace launcher {
namespace {

bool isIniSpace(char c)
{
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Text for one line: a line break would end the line and start lines of the text's choosing (a
// file name may hold one), so line breaks are dropped.
std::string oneLine(std::string_view text)
{
  std::string out;
  for (const char c : text)
    if (c != '\n' && c != '\r')
      out += c;
  return out;
}

}  // namespace

std::string trim(std::string_view text)
{
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && isIniSpace(text[begin]))
    ++begin;
  while (end > begin && isIniSpace(text[end - 1]))
    --end;
  return std::string(text.substr(begin, end - begin));
}

bool parseSection(std::string_view line, std::string* name)
{
  const std::string t = trim(line);
  if (t.size() < 2 || t.front() != '[' || t.back() != ']')
    return false;
  *name = trim(std::string_view(t).substr(1, t.size() - 2));
  return true;
}

bool parseKeyValue(std::string_view line, std::string* key, std::string* value)
{
  const std::string t = trim(line);
  if (t.empty() || t[0] == ';' || t[0] == '#')
    return false;
  std::string header;
  if (parseSection(t, &header))
    return false;
  const std::size_t eq = t.find('=');
  if (eq == std::string::npos)
    return false;
  std::string k = trim(std::string_view(t).substr(0, eq));
  if (k.empty())
    return false;
  *key = std::move(k);
  *value = trim(std::string_view(t).substr(eq + 1));
  return true;
}

bool IniFile::load(const std::filesystem::path& path)
{
  lines_.clear();
  crlf_ = false;
  std::string data;
  if (!posix::readWholeFile(path, &data))
    return false;
  const std::size_t firstBreak = data.find('\n');
  crlf_ = firstBreak != std::string::npos && firstBreak > 0 && data[firstBreak - 1] == '\r';
  std::size_t start = 0;
  while (start < data.size()) {
    std::size_t end = data.find('\n', start);
    const std::size_t next = end == std::string::npos ? data.size() : end + 1;
    if (end == std::string::npos)
      end = data.size();
    std::string line = data.substr(start, end - start);
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    lines_.push_back(std::move(line));
    start = next;
  }
  return true;
}

bool IniFile::save(const std::filesystem::path& path) const
{
  const char* lineEnd = crlf_ ? "\r\n" : "\n";
  std::string data;
  for (const std::string& line : lines_) {
    data += line;
    data += lineEnd;
  }
  return posix::replaceFile(path, data);
}

std::string IniFile::get(std::string_view section, std::string_view key, std::string_view defaultValue) const
{
  std::string current;
  std::string name, k, v;
  for (const std::string& line : lines_) {
    if (parseSection(line, &name))
      current = name;
    else if (current == section && parseKeyValue(line, &k, &v) && k == key)
      return v;
  }
  return std::string(defaultValue);
}

bool IniFile::set(std::string_view section, std::string_view key, std::string_view value)
{
  std::string newLine = oneLine(key) + " = " + oneLine(value);
  std::string current;
  std::string name, k, v;
  std::ptrdiff_t header = -1;
  std::ptrdiff_t last = -1;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (parseSection(lines_[i], &name)) {
      current = name;
      if (current == section)
        header = last = static_cast<std::ptrdiff_t>(i);
    } else if (current == section && parseKeyValue(lines_[i], &k, &v)) {
      if (k == key) {
        if (lines_[i] == newLine)
          return false;
        lines_[i] = std::move(newLine);
        return true;
      }
      last = static_cast<std::ptrdiff_t>(i);
    }
  }
  if (header != -1) {
    lines_.insert(lines_.begin() + last + 1, std::move(newLine));
    return true;
  }
  if (!lines_.empty() && !trim(lines_.back()).empty())
    lines_.emplace_back();
  lines_.push_back("[" + std::string(section) + "]");
  lines_.push_back(std::move(newLine));
  return true;
}

}  // namespace launcher
