// The desktop's secret store (the Secret Service over D-Bus, through libsecret loaded at run time),
// holding settings values by section and key. Every call gives up after 5 seconds; without a
// session bus or an unlocked keyring the calls fail quickly.
#pragma once

#include <optional>
#include <string>

namespace SecretStore {

enum class LookupResult
{
  Found,
  Missing,
  Failed,
};

// False when libsecret cannot be loaded.
bool Available();
bool Store(const std::string& section, const std::string& key, const std::string& value);
LookupResult Lookup(const std::string& section, const std::string& key, std::string* value);
// True when nothing is stored afterwards.
bool Clear(const std::string& section, const std::string& key);

} // namespace SecretStore
