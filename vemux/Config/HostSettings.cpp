#include "vemux/Config/HostSettings.h"

#include "common/Assertions.h"
#include "vemux/Config/LayeredSettingsInterface.h"

namespace {

constexpr uint32_t kGameLayer = 1;
constexpr uint32_t kInputProfileLayer = 2;
constexpr uint32_t kCredentialsLayer = 3;
constexpr uint32_t kBaseLayer = 4;

constinit LayeredSettingsInterface g_host_settings_layers;
constinit std::mutex g_host_settings_mutex;
constinit std::mutex g_host_credentials_mutex;

SettingsInterface& Base()
{
  return *g_host_settings_layers.GetLayer(kBaseLayer);
}

} // namespace

std::unique_lock<std::mutex> Host::AcquireSettingsLock()
{
  return std::unique_lock<std::mutex>(g_host_settings_mutex);
}

std::unique_lock<std::mutex> Host::AcquireCredentialsLock()
{
  return std::unique_lock<std::mutex>(g_host_credentials_mutex);
}

std::unique_lock<std::mutex> Host::TryAcquireCredentialsLock()
{
  return std::unique_lock<std::mutex>(g_host_credentials_mutex, std::try_to_lock);
}

std::string Host::ReadBaseStringSetting(const char* section, const char* key, const char* default_value)
{
  std::lock_guard lock(g_host_settings_mutex);
  return Base().ReadStringValue(section, key, default_value);
}

InlineSmallString<256> Host::ReadBaseSmallStringSetting(const char* section, const char* key, const char* default_value)
{
  InlineSmallString<256> value;
  std::lock_guard lock(g_host_settings_mutex);
  Base().ReadStringValue(section, key, default_value, &value);
  return value;
}

InlineSmallString<64> Host::ReadBaseShortStringSetting(const char* section, const char* key, const char* default_value)
{
  InlineSmallString<64> value;
  std::lock_guard lock(g_host_settings_mutex);
  Base().ReadStringValue(section, key, default_value, &value);
  return value;
}

bool Host::ReadBaseBoolSetting(const char* section, const char* key, bool default_value)
{
  std::lock_guard lock(g_host_settings_mutex);
  return Base().ReadBoolValue(section, key, default_value);
}

int32_t Host::ReadBaseIntSetting(const char* section, const char* key, int32_t default_value)
{
  std::lock_guard lock(g_host_settings_mutex);
  return Base().ReadIntValue(section, key, default_value);
}

float Host::ReadBaseFloatSetting(const char* section, const char* key, float default_value)
{
  std::lock_guard lock(g_host_settings_mutex);
  return Base().ReadFloatValue(section, key, default_value);
}

std::vector<std::string> Host::ReadBaseStringListSetting(const char* section, const char* key)
{
  std::lock_guard lock(g_host_settings_mutex);
  return Base().ReadStringList(section, key);
}

void Host::WriteBaseBoolSetting(const char* section, const char* key, bool value)
{
  std::lock_guard lock(g_host_settings_mutex);
  Base().SetBoolValue(section, key, value);
}

void Host::WriteBaseStringSetting(const char* section, const char* key, const char* value)
{
  std::lock_guard lock(g_host_settings_mutex);
  Base().SetStringValue(section, key, value);
}

bool Host::BaseSettingExists(const char* section, const char* key)
{
  std::lock_guard lock(g_host_settings_mutex);
  return Base().HasValue(section, key);
}

void Host::DeleteBaseSetting(const char* section, const char* key)
{
  std::lock_guard lock(g_host_settings_mutex);
  Base().DeleteValue(section, key);
}

InlineSmallString<256> Host::ReadSmallStringSetting(const char* section, const char* key, const char* default_value)
{
  InlineSmallString<256> value;
  std::lock_guard lock(g_host_settings_mutex);
  g_host_settings_layers.ReadStringValue(section, key, default_value, &value);
  return value;
}

std::string Host::ReadStringSetting(const char* section, const char* key, const char* default_value)
{
  std::lock_guard lock(g_host_settings_mutex);
  return g_host_settings_layers.ReadStringValue(section, key, default_value);
}

bool Host::ReadBoolSetting(const char* section, const char* key, bool default_value)
{
  std::lock_guard lock(g_host_settings_mutex);
  return g_host_settings_layers.ReadBoolValue(section, key, default_value);
}

int32_t Host::ReadIntSetting(const char* section, const char* key, int32_t default_value)
{
  std::lock_guard lock(g_host_settings_mutex);
  return g_host_settings_layers.ReadIntValue(section, key, default_value);
}

std::vector<std::string> Host::ReadStringListSetting(const char* section, const char* key)
{
  std::lock_guard lock(g_host_settings_mutex);
  return g_host_settings_layers.ReadStringList(section, key);
}

LayeredSettingsInterface* Host::Internal::LayeredSettings()
{
  return &g_host_settings_layers;
}

SettingsInterface* Host::Internal::BaseSettingsLayer()
{
  return g_host_settings_layers.GetLayer(kBaseLayer);
}

SettingsInterface* Host::Internal::InputProfileLayer()
{
  return g_host_settings_layers.GetLayer(kInputProfileLayer);
}

SettingsInterface* Host::Internal::CredentialsSettingsLayer()
{
  return g_host_settings_layers.GetLayer(kCredentialsLayer);
}

void Host::Internal::SetBaseSettingsLayer(SettingsInterface* store)
{
  if (g_host_settings_layers.GetLayer(kBaseLayer))
    ReportAssertionFailure(__FILE__, __LINE__, "Host::Internal::SetBaseSettingsLayer", "Base layer has already been set");
  g_host_settings_layers.SetLayer(kBaseLayer, store);
}

void Host::Internal::SetGameSettingsLayer(SettingsInterface* store)
{
  g_host_settings_layers.SetLayer(kGameLayer, store);
}

void Host::Internal::SetInputProfileLayer(SettingsInterface* store)
{
  g_host_settings_layers.SetLayer(kInputProfileLayer, store);
}

void Host::Internal::SetCredentialsSettingsLayer(SettingsInterface* store)
{
  g_host_settings_layers.SetLayer(kCredentialsLayer, store);
}
