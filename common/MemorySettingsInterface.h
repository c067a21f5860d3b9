#pragma once

#include "common/SettingsInterface.h"

#include <string>
#include <unordered_map>
#include <vector>

// Settings held only in memory: no file, never saved. Section and key names compare byte for
// byte. Floats are stored as printf "%f" texts (six decimals), booleans as "1"/"0".
class MemorySettingsInterface : public SettingsInterface
{
public:
  MemorySettingsInterface();
  ~MemorySettingsInterface() override;

  bool Save(Error* error = nullptr) override;
  void Clear() override;
  // A store holding only empty sections is not empty.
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
  // Leaves the section behind, empty when it did not exist.
  bool RemoveFromStringList(const char* section, const char* key, const char* item) override;
  bool AddToStringList(const char* section, const char* key, const char* item) override;

  // Keys in the container's own order; the values of one key in the order they were added.
  KeyValueList ReadKeyValueList(const char* section) const override;
  void SetKeyValueList(const char* section, const KeyValueList& items) override;

  bool HasValue(const char* section, const char* key) const override;
  void DeleteValue(const char* section, const char* key) override;
  // Both remove the section itself.
  void ClearSection(const char* section) override;
  void RemoveSection(const char* section) override;
  void RemoveEmptySections() override;

private:
  // Each key maps to its values in order; a key without values is never kept.
  using Section = std::unordered_map<std::string, std::vector<std::string>>;

  const std::string* FirstValue(const char* section, const char* key) const;
  void SetSingleValue(const char* section, const char* key, std::string text);

  std::unordered_map<std::string, Section> m_sections;
};
