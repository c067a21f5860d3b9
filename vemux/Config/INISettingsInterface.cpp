#include "vemux/Config/INISettingsInterface.h"

#include "common/Error.h"
#include "common/FileSystem.h"
#include "common/Logger.h"
#include "common/SettingValueText.h"
#include "common/SmallString.h"

#include <SimpleIni.h>
#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>
#include <string_view>
#include <tuple>
#include <utility>

struct INISettingsInterface::Document
{
  // UTF-8 text, several values per key, one line per value.
  CSimpleIniA ini{true, true, false};
  // Line endings of the file as read, so a file saved unchanged keeps them.
  bool crlf = false;
};

namespace {

// Serialises the file work of every INI store of the process.
std::mutex g_ini_file_mutex;

// Whether the first line of the file ends with "\r\n". Reads from the start of the file.
bool FirstLineEndsWithCrLf(std::FILE* file)
{
  std::rewind(file);
  int previous = EOF;
  for (int c = std::getc(file); c != EOF; c = std::getc(file))
  {
    if (c == '\n')
      return previous == '\r';
    previous = c;
  }
  return false;
}

// The document's writer that chooses the line ending and remembers a failed write; the library's
// own file writer ignores write errors, which would let a short file replace a good one.
class SettingsFileWriter final : public CSimpleIniA::OutputWriter
{
public:
  SettingsFileWriter(std::FILE* file, bool crlf) : m_file(file), m_crlf(crlf) {}

  void Write(const char* text) override
  {
    if (!m_crlf)
    {
      Put(text, std::strlen(text));
      return;
    }
    // The document ends every line with a single "\n".
    for (const char* newline; (newline = std::strchr(text, '\n')) != nullptr; text = newline + 1)
    {
      Put(text, static_cast<size_t>(newline - text));
      Put("\r\n", 2);
    }
    Put(text, std::strlen(text));
  }

  bool Failed() const { return m_failed; }

private:
  void Put(const char* bytes, size_t length)
  {
    if (length != 0 && std::fwrite(bytes, 1, length, m_file) != length)
      m_failed = true;
  }

  std::FILE* m_file;
  bool m_crlf;
  bool m_failed = false;
};

// Creates a new file beside `path`, named after it with ".X", a letter and five digits. The file
// is created exclusively, so an existing file of that name is never opened or truncated; the next
// letter is tried instead.
std::FILE* CreateTemporaryFile(const std::string& path, std::string* temp_path, Error* error)
{
  std::random_device random_source;
  const unsigned number = random_source() % 100000;
  for (char letter = 'a'; letter <= 'z'; letter++)
  {
    *temp_path = fmt::format("{}.X{}{:05}", path, letter, number);
    std::FILE* file = FileSystem::OpenStdioFile(temp_path->c_str(), "wbx", nullptr);
    if (file)
      return file;
    const int open_errno = errno;
    if (open_errno != EEXIST)
    {
      Error::ReportErrno(error, open_errno);
      LogWarning("Failed to save settings to '%s'.", path.c_str());
      return nullptr;
    }
  }
  Error::ReportErrnoPrefixed(error, "_mktemp_s() failed: ", EEXIST);
  LogWarning("Failed to save settings to '%s'.", path.c_str());
  return nullptr;
}

// The blanks the document trims from the ends of names and values when it reads a file.
bool IsIniBlank(char c)
{
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool EndsWithBlank(std::string_view name)
{
  return !name.empty() && (IsIniBlank(name.front()) || IsIniBlank(name.back()));
}

// Why a section name would not read back as itself, or nothing. A ']' or a line break would end
// the header early and start text of the name's choosing.
const char* SectionNameFault(std::string_view section)
{
  if (section.find_first_of("]\r\n") != std::string_view::npos)
    return "it holds ']' or a line break";
  if (EndsWithBlank(section))
    return "it begins or ends with a blank";
  return nullptr;
}

// The same for a key: '=' ends a key and a line break its line; a key that begins with '[' reads
// back as a section header, one that begins with ';' or '#' as a comment.
const char* KeyFault(std::string_view key)
{
  if (key.empty())
    return "it is empty";
  if (key.find_first_of("=\r\n") != std::string_view::npos)
    return "it holds '=' or a line break";
  if (key.front() == '[' || key.front() == ';' || key.front() == '#')
    return "it begins with '[', ';' or '#'";
  if (EndsWithBlank(key))
    return "it begins or ends with a blank";
  return nullptr;
}

// A value as the file gives it back: on one line, without blanks at its ends. A line break would
// end the value and let the rest of it stand as settings of its own, so line breaks are dropped.
std::string OneLineValue(std::string_view value)
{
  std::string line;
  line.reserve(value.size());
  for (const char c : value)
  {
    if (c != '\r' && c != '\n')
      line.push_back(c);
  }
  const size_t first = line.find_first_not_of(" \t");
  if (first == std::string::npos)
    return {};
  return line.substr(first, line.find_last_not_of(" \t") + 1 - first);
}

// Refuses, with a warning, names that would not read back as themselves. A null key checks the
// section alone.
bool IsStorableName(const char* section, const char* key)
{
  if (const char* fault = SectionNameFault(section))
  {
    Logger::FormatAndWrite(3, 16, "Not storing INI section {:?}: {}.", std::string_view(section), fault);
    return false;
  }
  if (const char* fault = key ? KeyFault(key) : nullptr)
  {
    Logger::FormatAndWrite(3, 16, "Not storing INI key {:?} in section {:?}: {}.", std::string_view(key),
                           std::string_view(section), fault);
    return false;
  }
  return true;
}

} // namespace

INISettingsInterface::INISettingsInterface(std::string path)
  : m_path(std::move(path)), m_document(std::make_unique<Document>())
{
  m_document->ini.SetSpaces(true);
}

INISettingsInterface::~INISettingsInterface()
{
  if (m_modified)
    Save(nullptr);
}

bool INISettingsInterface::ReadFile()
{
  if (m_path.empty())
    return false;

  std::lock_guard lock(g_ini_file_mutex);
  Error error;
  FileSystem::OwnedFile file =
      FileSystem::OpenOwnedReadableFile(m_path.c_str(), FileSystem::ReadableKind::File, &error);
  if (!file)
  {
    // A file not written yet reads as no settings; a FIFO, a folder or a device is refused at once.
    if (error.kind == Error::Kind::Text)
      LogWarning("Settings file '%s' cannot be read: %s", m_path.c_str(), error.description.c_str());
    return false;
  }
  if (m_document->ini.LoadFile(file.get()) < 0)
    return false;
  m_document->crlf = FirstLineEndsWithCrLf(file.get());
  return true;
}

void INISettingsInterface::MarkPrivate()
{
  m_private = true;
}

bool INISettingsInterface::Save(Error* error)
{
  if (m_path.empty())
  {
    Error::ReportText(error, "Filename is not set.");
    return false;
  }

  std::lock_guard lock(g_ini_file_mutex);
  // A settings file that is a link is replaced where the link leads, so the link stays.
  std::string target;
  if (!FileSystem::FinalLinkTarget(m_path.c_str(), &target, error))
  {
    LogWarning("Failed to save settings to '%s'.", m_path.c_str());
    return false;
  }
  std::string temp_path;
  std::FILE* file = CreateTemporaryFile(target, &temp_path, error);
  if (!file)
    return false;
  // The new file gets the old one's permissions (or the owner's alone, for a file that holds a
  // secret) before it holds any setting.
  if (!(m_private ? FileSystem::RestrictToOwner(file, error) : FileSystem::CopyPermissions(target.c_str(), file, error)))
  {
    std::fclose(file);
    FileSystem::DeleteFileAt(temp_path.c_str(), nullptr);
    LogWarning("Failed to save settings to '%s'.", m_path.c_str());
    return false;
  }

  SettingsFileWriter writer(file, m_document->crlf);
  SI_Error result = m_document->ini.Save(writer, false);
  // A write that failed, or data that never reached the disk, fails the save like the library's
  // own file error: the file must be whole on the disk before it replaces the old one.
  const bool synced = !std::ferror(file) && FileSystem::SyncStream(file, nullptr);
  const bool closed = std::fclose(file) == 0;
  if (result >= 0 && (writer.Failed() || !synced || !closed))
    result = SI_FILE;
  if (result < 0)
  {
    Error::ReportText(error, fmt::format("INI SaveFile() failed: {}", result));
    FileSystem::DeleteFileAt(temp_path.c_str(), nullptr);
    LogWarning("Failed to save settings to '%s'.", m_path.c_str());
    return false;
  }

  if (!FileSystem::MovePath(temp_path.c_str(), target.c_str(), error))
  {
    LogError("Failed to rename '%s' to '%s'", temp_path.c_str(), target.c_str());
    FileSystem::DeleteFileAt(temp_path.c_str(), nullptr);
    return false;
  }
  // The rename lasts only once the folder's entry for it is on the disk.
  if (!FileSystem::SyncDirectoryOf(target.c_str(), error))
  {
    LogWarning("Failed to save settings to '%s'.", m_path.c_str());
    return false;
  }

  m_modified = false;
  return true;
}

void INISettingsInterface::Clear()
{
  m_document->ini.Reset();
}

bool INISettingsInterface::HasNoValues() const
{
  CSimpleIniA::TNamesDepend sections;
  m_document->ini.GetAllSections(sections);
  return std::none_of(sections.begin(), sections.end(), [this](const CSimpleIniA::Entry& section) {
    return m_document->ini.GetSectionSize(section.pItem) > 0;
  });
}

const char* INISettingsInterface::FirstValue(const char* section, const char* key) const
{
  return m_document->ini.GetValue(section, key, nullptr);
}

bool INISettingsInterface::ReadIntValue(const char* section, const char* key, int32_t* value) const
{
  const char* text = FirstValue(section, key);
  return text && SettingValueText::ParseInt(text, value);
}

bool INISettingsInterface::ReadUIntValue(const char* section, const char* key, uint32_t* value) const
{
  const char* text = FirstValue(section, key);
  return text && SettingValueText::ParseUInt(text, value);
}

bool INISettingsInterface::ReadFloatValue(const char* section, const char* key, float* value) const
{
  const char* text = FirstValue(section, key);
  return text && SettingValueText::ParseFloat(text, value);
}

bool INISettingsInterface::ReadDoubleValue(const char* section, const char* key, double* value) const
{
  const char* text = FirstValue(section, key);
  return text && SettingValueText::ParseDouble(text, value);
}

bool INISettingsInterface::ReadBoolValue(const char* section, const char* key, bool* value) const
{
  const char* text = FirstValue(section, key);
  return text && SettingValueText::ParseBool(text, value);
}

bool INISettingsInterface::ReadStringValue(const char* section, const char* key, SmallStringBase* value) const
{
  const char* text = FirstValue(section, key);
  if (!text)
    return false;
  value->assign_cstr(text);
  return true;
}

bool INISettingsInterface::ReadStringValue(const char* section, const char* key, std::string* value) const
{
  const char* text = FirstValue(section, key);
  if (!text)
    return false;
  value->assign(text);
  return true;
}

void INISettingsInterface::SetSingleValue(const char* section, const char* key, const char* text)
{
  if (!IsStorableName(section, key))
    return;
  // Replacing keeps the position and comment of the key's first entry.
  m_document->ini.SetValue(section, key, OneLineValue(text).c_str(), nullptr, true);
  m_modified = true;
}

void INISettingsInterface::SetIntValue(const char* section, const char* key, int32_t value)
{
  SetSingleValue(section, key, std::to_string(value).c_str());
}

void INISettingsInterface::SetUIntValue(const char* section, const char* key, uint32_t value)
{
  SetSingleValue(section, key, std::to_string(value).c_str());
}

void INISettingsInterface::SetFloatValue(const char* section, const char* key, float value)
{
  SetSingleValue(section, key, SettingValueText::FormatShortest(value).c_str());
}

void INISettingsInterface::SetDoubleValue(const char* section, const char* key, double value)
{
  SetSingleValue(section, key, SettingValueText::FormatShortest(value).c_str());
}

void INISettingsInterface::SetBoolValue(const char* section, const char* key, bool value)
{
  if (!IsStorableName(section, key))
    return;
  m_document->ini.SetBoolValue(section, key, value, nullptr, true);
  m_modified = true;
}

void INISettingsInterface::SetStringValue(const char* section, const char* key, const char* value)
{
  SetSingleValue(section, key, value);
}

std::vector<std::string> INISettingsInterface::ReadStringList(const char* section, const char* key) const
{
  std::vector<std::string> list;
  CSimpleIniA::TNamesDepend values;
  m_document->ini.GetAllValues(section, key, values);
  for (const CSimpleIniA::Entry& value : values)
    list.emplace_back(value.pItem);
  return list;
}

void INISettingsInterface::SetStringList(const char* section, const char* key, const std::vector<std::string>& items)
{
  if (!IsStorableName(section, key))
    return;
  m_document->ini.Delete(section, key, false);
  for (const std::string& item : items)
    m_document->ini.SetValue(section, key, OneLineValue(item).c_str(), nullptr, false);
  m_modified = true;
}

bool INISettingsInterface::RemoveFromStringList(const char* section, const char* key, const char* item)
{
  m_modified = true;
  return m_document->ini.DeleteValue(section, key, item, true);
}

bool INISettingsInterface::AddToStringList(const char* section, const char* key, const char* item)
{
  if (!IsStorableName(section, key))
    return false;
  const std::string line = OneLineValue(item);
  CSimpleIniA::TNamesDepend values;
  m_document->ini.GetAllValues(section, key, values);
  if (std::any_of(values.begin(), values.end(),
                  [&line](const CSimpleIniA::Entry& value) { return line == value.pItem; }))
    return false;
  m_document->ini.SetValue(section, key, line.c_str(), nullptr, false);
  m_modified = true;
  return true;
}

SettingsInterface::KeyValueList INISettingsInterface::ReadKeyValueList(const char* section) const
{
  // Keys equal without regard to case are listed once; their values carry the order numbers
  // that put every entry back in document order.
  using Ordered = std::tuple<int, const char*, const char*>;
  std::vector<Ordered> entries;
  CSimpleIniA::TNamesDepend keys;
  m_document->ini.GetAllKeys(section, keys);
  for (const CSimpleIniA::Entry& key : keys)
  {
    CSimpleIniA::TNamesDepend values;
    if (!m_document->ini.GetAllValues(section, key.pItem, values))
    {
      LogError("Got no values for a key returned from GetAllKeys!");
      continue;
    }
    for (const CSimpleIniA::Entry& value : values)
      entries.emplace_back(value.nOrder, key.pItem, value.pItem);
  }
  std::sort(entries.begin(), entries.end(),
            [](const Ordered& a, const Ordered& b) { return std::get<0>(a) < std::get<0>(b); });

  KeyValueList result;
  result.reserve(entries.size());
  for (const auto& [order, key, value] : entries)
    result.emplace_back(key, value);
  return result;
}

void INISettingsInterface::SetKeyValueList(const char* section, const KeyValueList& items)
{
  if (!IsStorableName(section, nullptr))
    return;
  m_document->ini.Delete(section, nullptr);
  for (const auto& [key, value] : items)
  {
    if (IsStorableName(section, key.c_str()))
      m_document->ini.SetValue(section, key.c_str(), OneLineValue(value).c_str(), nullptr, false);
  }
}

bool INISettingsInterface::HasValue(const char* section, const char* key) const
{
  return FirstValue(section, key) != nullptr;
}

void INISettingsInterface::DeleteValue(const char* section, const char* key)
{
  m_document->ini.Delete(section, key, false);
  m_modified = true;
}

void INISettingsInterface::ClearSection(const char* section)
{
  if (!IsStorableName(section, nullptr))
    return;
  m_document->ini.Delete(section, nullptr);
  m_document->ini.SetValue(section, nullptr, nullptr);
  m_modified = true;
}

void INISettingsInterface::RemoveSection(const char* section)
{
  if (!m_document->ini.GetSection(section))
    return;
  m_document->ini.Delete(section, nullptr);
  m_modified = true;
}

void INISettingsInterface::RemoveEmptySections()
{
  CSimpleIniA::TNamesDepend sections;
  m_document->ini.GetAllSections(sections);
  for (const CSimpleIniA::Entry& section : sections)
  {
    if (m_document->ini.GetSectionSize(section.pItem) == 0)
    {
      m_document->ini.Delete(section.pItem, nullptr);
      m_modified = true;
    }
  }
}
