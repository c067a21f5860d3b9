#pragma once

#include "common/SmallString.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class LayeredSettingsInterface;
class SettingsInterface;

// The process's settings, as one layered view: slot 1 per-game settings, slot 2 the input
// profile, slot 3 credentials, slot 4 the base layer; slot 0 stays empty. The accessors below
// lock the settings mutex for their whole duration; the mutex is not recursive, so a thread that
// holds AcquireSettingsLock() uses the layers directly instead.
namespace Host {

std::unique_lock<std::mutex> AcquireSettingsLock();
// Taken before the settings lock when both are needed.
std::unique_lock<std::mutex> AcquireCredentialsLock();
// The credentials lock if it is free at once (check owns_lock()): for a holder of the settings
// lock, which may not wait for it.
std::unique_lock<std::mutex> TryAcquireCredentialsLock();

// The base accessors address slot 4, which must be installed.
std::string ReadBaseStringSetting(const char* section, const char* key, const char* default_value);
InlineSmallString<256> ReadBaseSmallStringSetting(const char* section, const char* key, const char* default_value);
InlineSmallString<64> ReadBaseShortStringSetting(const char* section, const char* key, const char* default_value);
bool ReadBaseBoolSetting(const char* section, const char* key, bool default_value);
int32_t ReadBaseIntSetting(const char* section, const char* key, int32_t default_value);
float ReadBaseFloatSetting(const char* section, const char* key, float default_value);
std::vector<std::string> ReadBaseStringListSetting(const char* section, const char* key);
// These change the base layer in memory only; saving is the store owner's job.
void WriteBaseBoolSetting(const char* section, const char* key, bool value);
void WriteBaseStringSetting(const char* section, const char* key, const char* value);
bool BaseSettingExists(const char* section, const char* key);
void DeleteBaseSetting(const char* section, const char* key);

// Through the layered view.
InlineSmallString<256> ReadSmallStringSetting(const char* section, const char* key, const char* default_value);
std::string ReadStringSetting(const char* section, const char* key, const char* default_value);
bool ReadBoolSetting(const char* section, const char* key, bool default_value);
int32_t ReadIntSetting(const char* section, const char* key, int32_t default_value);
std::vector<std::string> ReadStringListSetting(const char* section, const char* key);

// None of these lock. The setters' caller holds the settings lock (except the one-time set-up,
// which runs before anything reads settings); an installed store stays its installer's and must
// outlive its installation.
namespace Internal {

LayeredSettingsInterface* LayeredSettings();
SettingsInterface* BaseSettingsLayer();
SettingsInterface* InputProfileLayer();
SettingsInterface* CredentialsSettingsLayer();
// Installing a second base layer is reported as an assertion; the new store then replaces the old.
void SetBaseSettingsLayer(SettingsInterface* store);
void SetGameSettingsLayer(SettingsInterface* store);
void SetInputProfileLayer(SettingsInterface* store);
// The store of secrets (the achievements token); null leaves them in the base layer.
void SetCredentialsSettingsLayer(SettingsInterface* store);

} // namespace Internal

} // namespace Host
