// The credentials layer kept in the desktop's secret store: it holds "Achievements"/"Token", read
// from the store when the layer is made and written to it (or cleared from it) on Save. Other
// values are kept in memory only.
#pragma once

#include "common/MemorySettingsInterface.h"

#include <memory>

class SecretSettingsInterface final : public MemorySettingsInterface
{
public:
  // Null when the store cannot be reached (no library, no session bus, no unlocked keyring).
  static std::unique_ptr<SecretSettingsInterface> Open();

  bool Save(Error* error = nullptr) override;

private:
  SecretSettingsInterface() = default;
};

namespace Host::Internal {

// Installs the secret store as the credentials layer when a probe of it succeeds; false, with no
// layer installed, when it cannot be reached. Part of a host's set-up.
bool InstallSecretCredentialsLayer();

} // namespace Host::Internal
