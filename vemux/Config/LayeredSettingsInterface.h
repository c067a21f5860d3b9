#pragma once

#include "common/SettingsInterface.h"

#include <array>
#include <cstdint>

// A read-only view over up to five stores. Layer 0 has the highest priority: a value present in
// a higher layer hides the same key below it. The view owns none of its layers. Every write
// reports an assertion failure and changes nothing; code that changes settings writes to a layer.
class LayeredSettingsInterface final : public SettingsInterface
{
public:
  static constexpr uint32_t LayerCount = 5;

  // Constant-initialised, so a process-wide view is usable before any dynamic initialisation.
  constexpr LayeredSettingsInterface() : m_layers{} {}
  ~LayeredSettingsInterface() override;

  SettingsInterface* GetLayer(uint32_t index) const { return m_layers[index]; }
  void SetLayer(uint32_t index, SettingsInterface* store) { m_layers[index] = store; }

  bool Save(Error* error = nullptr) override;
  void Clear() override;
  // Always false, whatever the layers hold.
  bool HasNoValues() const override;

  using SettingsInterface::ReadBoolValue;
  using SettingsInterface::ReadFloatValue;
  using SettingsInterface::ReadIntValue;
  using SettingsInterface::ReadStringValue;
  using SettingsInterface::ReadUIntValue;
  // The first layer whose read succeeds answers; a text that does not convert in a higher layer
  // lets a well-formed one below win.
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

  // The first layer with a non-empty list gives it; lists are not merged.
  std::vector<std::string> ReadStringList(const char* section, const char* key) const override;
  void SetStringList(const char* section, const char* key, const std::vector<std::string>& items) override;
  bool RemoveFromStringList(const char* section, const char* key, const char* item) override;
  bool AddToStringList(const char* section, const char* key, const char* item) override;

  // The pairs of every layer whose key no higher layer has; one layer's duplicates all survive.
  KeyValueList ReadKeyValueList(const char* section) const override;
  void SetKeyValueList(const char* section, const KeyValueList& items) override;

  bool HasValue(const char* section, const char* key) const override;
  void DeleteValue(const char* section, const char* key) override;
  void ClearSection(const char* section) override;
  void RemoveSection(const char* section) override;
  void RemoveEmptySections() override;

private:
  template <typename Read>
  bool FirstLayerThat(const Read& read) const;

  std::array<SettingsInterface*, LayerCount> m_layers;
};
