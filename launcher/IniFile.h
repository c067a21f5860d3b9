#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace launcher {

// The launcher's INI editor: the file's lines exactly as read, so comments, blank lines, order and
// unknown keys survive a load and save; only the lines that set touches change. Values are bytes,
// never converted. Section names and keys compare byte for byte.
class IniFile {
public:
  // Replaces the lines with the file's; false (and no lines) when it cannot be read.
  bool load(const std::filesystem::path& path);
  // Writes every line to a temporary file beside the target and renames it over the target, so
  // the old file stays whole until the new one is complete. True when all of that succeeded.
  bool save(const std::filesystem::path& path) const;
  std::string get(std::string_view section, std::string_view key, std::string_view defaultValue) const;
  // Makes the section hold "key = value"; line breaks in key and value are dropped. True when a
  // line changed, false when the key's line already read exactly so.
  bool set(std::string_view section, std::string_view key, std::string_view value);

  const std::vector<std::string>& lines() const { return lines_; }

private:
  std::vector<std::string> lines_;
  // The loaded file ended its lines with "\r\n"; it is saved the same way.
  bool crlf_ = false;
};

// Without leading and trailing space, tab, line feed, vertical tab, form feed and carriage return.
std::string trim(std::string_view text);
// A section header: "[" name "]" after trimming; the name is trimmed too.
bool parseSection(std::string_view line, std::string* name);
// A key line: not a comment or header, holds "=", and has a non-empty key; both sides trimmed.
bool parseKeyValue(std::string_view line, std::string* key, std::string* value);

}  // namespace launcher
