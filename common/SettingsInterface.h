#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class Error;
class SmallStringBase;

// The one way the library reads and writes settings. A setting is addressed by section and key
// (both non-null UTF-8) and stored as text; a key may hold several values in order.
//
// Readers return true and write their out-parameter only when the key exists and its first value
// converts; otherwise the out-parameter stays exactly as it was, so callers pre-load a default or
// use the defaulting forms below. A stored text that does not convert counts as absent.
class SettingsInterface
{
public:
  using KeyValueList = std::vector<std::pair<std::string, std::string>>;

  virtual ~SettingsInterface();

  virtual bool Save(Error* error = nullptr) = 0;
  // The store holds a secret: a store kept in a file writes it readable by its owner alone. Stores
  // in memory have nothing to do.
  virtual void MarkPrivate() {}
  virtual void Clear() = 0;
  virtual bool HasNoValues() const = 0;

  virtual bool ReadIntValue(const char* section, const char* key, int32_t* value) const = 0;
  virtual bool ReadUIntValue(const char* section, const char* key, uint32_t* value) const = 0;
  virtual bool ReadFloatValue(const char* section, const char* key, float* value) const = 0;
  virtual bool ReadDoubleValue(const char* section, const char* key, double* value) const = 0;
  virtual bool ReadBoolValue(const char* section, const char* key, bool* value) const = 0;
  virtual bool ReadStringValue(const char* section, const char* key, SmallStringBase* value) const = 0;
  virtual bool ReadStringValue(const char* section, const char* key, std::string* value) const = 0;

  virtual void SetIntValue(const char* section, const char* key, int32_t value) = 0;
  virtual void SetUIntValue(const char* section, const char* key, uint32_t value) = 0;
  virtual void SetFloatValue(const char* section, const char* key, float value) = 0;
  virtual void SetDoubleValue(const char* section, const char* key, double value) = 0;
  virtual void SetBoolValue(const char* section, const char* key, bool value) = 0;
  virtual void SetStringValue(const char* section, const char* key, const char* value) = 0;

  virtual std::vector<std::string> ReadStringList(const char* section, const char* key) const = 0;
  // The key afterwards holds exactly the items, in order.
  virtual void SetStringList(const char* section, const char* key, const std::vector<std::string>& items) = 0;
  // True when at least one value equal to the item was removed.
  virtual bool RemoveFromStringList(const char* section, const char* key, const char* item) = 0;
  // False, and nothing changes, when the key already holds an equal value.
  virtual bool AddToStringList(const char* section, const char* key, const char* item) = 0;

  virtual KeyValueList ReadKeyValueList(const char* section) const = 0;
  virtual void SetKeyValueList(const char* section, const KeyValueList& items) = 0;

  virtual bool HasValue(const char* section, const char* key) const = 0;
  virtual void DeleteValue(const char* section, const char* key) = 0;
  virtual void ClearSection(const char* section) = 0;
  virtual void RemoveSection(const char* section) = 0;
  virtual void RemoveEmptySections() = 0;

  // Defaulting forms: the stored value when the reader succeeds, else the default.
  int32_t ReadIntValue(const char* section, const char* key, int32_t default_value) const;
  uint32_t ReadUIntValue(const char* section, const char* key, uint32_t default_value) const;
  float ReadFloatValue(const char* section, const char* key, float default_value) const;
  bool ReadBoolValue(const char* section, const char* key, bool default_value) const;
  std::string ReadStringValue(const char* section, const char* key, const char* default_value) const;
  // Fills `value` (typically an InlineSmallString) with the stored text or the default text.
  void ReadStringValue(const char* section, const char* key, const char* default_value, SmallStringBase* value) const;
};
