#include "vemux/Config/SecretSettingsInterface.h"

#include "common/Error.h"
#include "platform/secrets/SecretStore.h"
#include "vemux/Config/HostSettings.h"

namespace {

constexpr const char* kSection = "Achievements";
constexpr const char* kKey = "Token";

} // namespace

std::unique_ptr<SecretSettingsInterface> SecretSettingsInterface::Open()
{
  std::string token;
  const SecretStore::LookupResult result = SecretStore::Lookup(kSection, kKey, &token);
  if (result == SecretStore::LookupResult::Failed)
    return nullptr;
  std::unique_ptr<SecretSettingsInterface> layer(new SecretSettingsInterface());
  if (result == SecretStore::LookupResult::Found)
    layer->SetStringValue(kSection, kKey, token.c_str());
  return layer;
}

bool SecretSettingsInterface::Save(Error* error)
{
  std::string token;
  const bool stored = ReadStringValue(kSection, kKey, &token)
                          ? SecretStore::Store(kSection, kKey, token)
                          : SecretStore::Clear(kSection, kKey);
  if (!stored)
    Error::ReportText(error, "The secret store refused the change.");
  return stored;
}

bool Host::Internal::InstallSecretCredentialsLayer()
{
  static std::unique_ptr<SecretSettingsInterface> layer;
  if (!layer)
    layer = SecretSettingsInterface::Open();
  if (!layer)
    return false;
  const auto credentials_lock = Host::AcquireCredentialsLock();
  const auto settings_lock = Host::AcquireSettingsLock();
  Host::Internal::SetCredentialsSettingsLayer(layer.get());
  return true;
}
