#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class SettingsInterface;
class SmallStringBase;

// The visitor through which a configuration record is loaded, saved or cleared. A record's
// visiting routine calls one operation per setting with the section, the key, the field and a
// fallback; the wrapper decides the direction. Routines ask IsReading/IsWriting only where a field
// needs preparation before or after the visit.
class SettingsWrapper
{
public:
  explicit SettingsWrapper(SettingsInterface& si) : m_si(si) {}

  virtual bool IsReading() const = 0;
  virtual bool IsWriting() const = 0;

  virtual void SyncSmallString(const char* section, const char* key, SmallStringBase& value,
                               std::string_view default_value) = 0;
  virtual void SyncString(const char* section, const char* key, std::string& value,
                          const std::string& default_value) = 0;
  virtual void SyncFloat(const char* section, const char* key, float& value, float default_value) = 0;
  virtual void SyncBool(const char* section, const char* key, bool& value, bool default_value) = 0;
  virtual void SyncUInt(const char* section, const char* key, uint32_t& value, uint32_t default_value) = 0;
  virtual void SyncInt(const char* section, const char* key, int32_t& value, int32_t default_value) = 0;
  // For fields that cannot be bound to a reference (bit fields, narrow integers): the caller
  // passes the current value and stores the result back into the field's own width.
  virtual bool SyncBitBool(const char* section, const char* key, bool value, bool default_value) = 0;
  virtual int32_t SyncBitInt(const char* section, const char* key, int32_t value, int32_t default_value) = 0;
  // `names` ends with a null entry and holds at least one name; the value is the index of a name.
  virtual void SyncEnum(const char* section, const char* key, int32_t& value, const char* const* names,
                        int32_t default_value) = 0;

  virtual ~SettingsWrapper();

  // Whether the store holds the key; lets a routine read a numbered list only as far as its
  // sections really exist.
  bool HasValue(const char* section, const char* key) const;

protected:
  SettingsInterface& m_si;
};

class SettingsLoadWrapper final : public SettingsWrapper
{
public:
  using SettingsWrapper::SettingsWrapper;

  bool IsReading() const override;
  bool IsWriting() const override;
  void SyncSmallString(const char* section, const char* key, SmallStringBase& value,
                       std::string_view default_value) override;
  void SyncString(const char* section, const char* key, std::string& value, const std::string& default_value) override;
  void SyncFloat(const char* section, const char* key, float& value, float default_value) override;
  void SyncBool(const char* section, const char* key, bool& value, bool default_value) override;
  void SyncUInt(const char* section, const char* key, uint32_t& value, uint32_t default_value) override;
  void SyncInt(const char* section, const char* key, int32_t& value, int32_t default_value) override;
  bool SyncBitBool(const char* section, const char* key, bool value, bool default_value) override;
  int32_t SyncBitInt(const char* section, const char* key, int32_t value, int32_t default_value) override;
  // Exact, case-sensitive name match; a name not in the table is logged and gives the default
  // (clamped into the table).
  void SyncEnum(const char* section, const char* key, int32_t& value, const char* const* names,
                int32_t default_value) override;
};

class SettingsSaveWrapper final : public SettingsWrapper
{
public:
  using SettingsWrapper::SettingsWrapper;

  bool IsReading() const override;
  bool IsWriting() const override;
  void SyncSmallString(const char* section, const char* key, SmallStringBase& value,
                       std::string_view default_value) override;
  void SyncString(const char* section, const char* key, std::string& value, const std::string& default_value) override;
  void SyncFloat(const char* section, const char* key, float& value, float default_value) override;
  void SyncBool(const char* section, const char* key, bool& value, bool default_value) override;
  void SyncUInt(const char* section, const char* key, uint32_t& value, uint32_t default_value) override;
  void SyncInt(const char* section, const char* key, int32_t& value, int32_t default_value) override;
  bool SyncBitBool(const char* section, const char* key, bool value, bool default_value) override;
  int32_t SyncBitInt(const char* section, const char* key, int32_t value, int32_t default_value) override;
  // A value outside the table writes the default's name (the default clamped into the table).
  void SyncEnum(const char* section, const char* key, int32_t& value, const char* const* names,
                int32_t default_value) override;
};

// Deletes every visited key. It reports itself as writing, so routines prepare their fields as
// for a save; the bit operations return their default, which routines pass equal to the current
// value, so the record stays unchanged.
class SettingsClearWrapper final : public SettingsWrapper
{
public:
  using SettingsWrapper::SettingsWrapper;

  bool IsReading() const override;
  bool IsWriting() const override;
  void SyncSmallString(const char* section, const char* key, SmallStringBase& value,
                       std::string_view default_value) override;
  void SyncString(const char* section, const char* key, std::string& value, const std::string& default_value) override;
  void SyncFloat(const char* section, const char* key, float& value, float default_value) override;
  void SyncBool(const char* section, const char* key, bool& value, bool default_value) override;
  void SyncUInt(const char* section, const char* key, uint32_t& value, uint32_t default_value) override;
  void SyncInt(const char* section, const char* key, int32_t& value, int32_t default_value) override;
  bool SyncBitBool(const char* section, const char* key, bool value, bool default_value) override;
  int32_t SyncBitInt(const char* section, const char* key, int32_t value, int32_t default_value) override;
  void SyncEnum(const char* section, const char* key, int32_t& value, const char* const* names,
                int32_t default_value) override;
};

// Visits an enumeration field stored by name, with its current value as the default.
template <typename Enum>
void SyncEnumField(SettingsWrapper& wrap, const char* section, const char* key, const char* const* names, Enum& field)
{
  int32_t value = static_cast<int32_t>(field);
  wrap.SyncEnum(section, key, value, names, value);
  field = static_cast<Enum>(value);
}

// Visiting helpers for fields whose key is the field's own name, with the field's current value
// as the default. The bit forms store the result back through the field's type, so a narrow field
// keeps the low bits and a signed one is passed sign-extended.
#define SETTINGS_SYNC_BIT_BOOL(wrap, section, field) (field) = (wrap).SyncBitBool((section), #field, (field), (field))
#define SETTINGS_SYNC_BIT_INT(wrap, section, field)                                                                   \
  (field) = static_cast<decltype(field)>(                                                                             \
    (wrap).SyncBitInt((section), #field, static_cast<int32_t>(field), static_cast<int32_t>(field)))
#define SETTINGS_SYNC_BOOL(wrap, section, field) (wrap).SyncBool((section), #field, (field), (field))
#define SETTINGS_SYNC_INT(wrap, section, field) (wrap).SyncInt((section), #field, (field), (field))
#define SETTINGS_SYNC_UINT(wrap, section, field) (wrap).SyncUInt((section), #field, (field), (field))
#define SETTINGS_SYNC_FLOAT(wrap, section, field) (wrap).SyncFloat((section), #field, (field), (field))
#define SETTINGS_SYNC_STRING(wrap, section, field) (wrap).SyncString((section), #field, (field), (field))
