#pragma once

#include "common/MemorySettingsInterface.h"
#include "common/SettingValueText.h"
#include "common/SettingsWrapper.h"
#include "common/SmallString.h"

#include <string>
#include <vector>

// A writing wrapper that stores nothing and lists every visit as "section/key=value" in visiting
// order, so that two records can be compared setting by setting, whatever their types offer.
class VisitRecorder final : public SettingsWrapper
{
public:
  VisitRecorder() : SettingsWrapper(Unused()) {}

  bool IsReading() const override { return false; }
  bool IsWriting() const override { return true; }
  void SyncSmallString(const char* section, const char* key, SmallStringBase& value, std::string_view) override
  {
    Add(section, key, std::string(value.as_view()));
  }
  void SyncString(const char* section, const char* key, std::string& value, const std::string&) override
  {
    Add(section, key, value);
  }
  void SyncFloat(const char* section, const char* key, float& value, float) override
  {
    Add(section, key, SettingValueText::FormatShortest(value));
  }
  void SyncBool(const char* section, const char* key, bool& value, bool) override
  {
    Add(section, key, value ? "true" : "false");
  }
  void SyncUInt(const char* section, const char* key, uint32_t& value, uint32_t) override
  {
    Add(section, key, std::to_string(value));
  }
  void SyncInt(const char* section, const char* key, int32_t& value, int32_t) override
  {
    Add(section, key, std::to_string(value));
  }
  bool SyncBitBool(const char* section, const char* key, bool value, bool) override
  {
    Add(section, key, value ? "true" : "false");
    return value;
  }
  int32_t SyncBitInt(const char* section, const char* key, int32_t value, int32_t) override
  {
    Add(section, key, std::to_string(value));
    return value;
  }
  void SyncEnum(const char* section, const char* key, int32_t& value, const char* const*, int32_t) override
  {
    Add(section, key, "#" + std::to_string(value));
  }

  const std::vector<std::string>& Visits() const { return m_visits; }

private:
  static MemorySettingsInterface& Unused()
  {
    static MemorySettingsInterface store;
    return store;
  }

  void Add(const char* section, const char* key, const std::string& value)
  {
    m_visits.push_back(std::string(section) + "/" + key + "=" + value);
  }

  std::vector<std::string> m_visits;
};

// Every stored setting of a record, as a visit list; the record itself is left as it was.
template <typename Record>
std::vector<std::string> StoredSettingsOf(const Record& record)
{
  Record copy = record;
  VisitRecorder recorder;
  copy.SyncSettings(recorder);
  return recorder.Visits();
}
