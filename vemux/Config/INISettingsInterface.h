#pragma once

#include "common/SettingsInterface.h"

#include <memory>
#include <string>

// Settings kept in one INI file. Section and key names compare without regard to case and keep
// the letters of their first use; a key may hold several values, each on its own line. Nothing
// is read until ReadFile; Save writes a temporary file beside the file and renames it over, so
// the file is always either the old one or the complete new one. The new file keeps the old
// one's permissions and is on the disk before the rename, and the rename before Save returns; a
// file that is a symbolic link is replaced where the link leads, and the link stays.
//
// Whatever is stored reads back from the file as itself, and no setting can make another: values
// are kept on one line without blanks at their ends (line breaks are dropped), and the writers
// refuse, with a warning, section names that hold ']' or a line break and keys that are empty,
// hold '=' or a line break, or begin with '[', ';' or '#'; names beginning or ending with a blank
// are refused as well.
class INISettingsInterface final : public SettingsInterface
{
public:
  explicit INISettingsInterface(std::string path);
  // Saves first when modified; a failure is only logged.
  ~INISettingsInterface() override;

  // Adds the file's entries to the document. False for an empty path, a file that cannot be
  // opened and one that does not parse; the caller reports it.
  bool ReadFile();
  const std::string& GetFileName() const { return m_path; }

  bool Save(Error* error = nullptr) override;
  void MarkPrivate() override;
  void Clear() override;
  // Sections without keys do not count.
  bool HasNoValues() const override;

  using SettingsInterface::ReadBoolValue;
  using SettingsInterface::ReadFloatValue;
  using SettingsInterface::ReadIntValue;
  using SettingsInterface::ReadStringValue;
  using SettingsInterface::ReadUIntValue;
  bool ReadIntValue(const char* section, const char* key, int32_t* value) const override;
  bool ReadUIntValue(const char* section, const char* key, uint32_t* value) const override;
  bool ReadFloatValue(const char* section, const char* key, float* value) const override;
  bool ReadDoubleValue(const char* section, const char* key, double* value) const override;
  bool ReadBoolValue(const char* section, const char* key, bool* value) const override;
  bool ReadStringValue(const char* section, const char* key, SmallStringBase* value) const override;
  bool ReadStringValue(const char* section, const char* key, std::string* value) const override;

  void SetIntValue(const char* section, const char* key, int32_t value) override;
  void SetUIntValue(const char* section, const char* key, uint32_t value) override;
  void SetFloatValue(const char* section, const char* key, float value) override;
  void SetDoubleValue(const char* section, const char* key, double value) override;
  void SetBoolValue(const char* section, const char* key, bool value) override;
  void SetStringValue(const char* section, const char* key, const char* value) override;

  std::vector<std::string> ReadStringList(const char* section, const char* key) const override;
  void SetStringList(const char* section, const char* key, const std::vector<std::string>& items) override;
  // Removes the values equal to the item without regard to case, and the section when it is
  // left without keys.
  bool RemoveFromStringList(const char* section, const char* key, const char* item) override;
  // Compares with regard to case.
  bool AddToStringList(const char* section, const char* key, const char* item) override;

  // Document order: the file's order, then entries in the order they were added.
  KeyValueList ReadKeyValueList(const char* section) const override;
  // Replaces the whole section; does not mark the store modified.
  void SetKeyValueList(const char* section, const KeyValueList& items) override;

  bool HasValue(const char* section, const char* key) const override;
  // Leaves the section, even when it becomes empty.
  void DeleteValue(const char* section, const char* key) override;
  // Leaves the section existing and empty, creating it when missing.
  void ClearSection(const char* section) override;
  void RemoveSection(const char* section) override;
  void RemoveEmptySections() override;

private:
  struct Document;

  void SetSingleValue(const char* section, const char* key, const char* text);
  const char* FirstValue(const char* section, const char* key) const;

  std::string m_path;
  std::unique_ptr<Document> m_document;
  bool m_modified = false;
  // Saved files are readable by their owner alone.
  bool m_private = false;
};
