#include "WindowSettings.h"

#include "common/Error.h"
#include "common/MemorySettingsInterface.h"
#include "common/Path.h"
#include "vemux/Config/HostSettings.h"
#include "vemux/Config/INISettingsInterface.h"
#include "vemux/Config/SecretSettingsInterface.h"
#include "vemux/VM/VMManager.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>

namespace {

std::unique_ptr<INISettingsInterface> s_file_layer;
std::unique_ptr<MemorySettingsInterface> s_memory_layer;
bool s_save_failed = false;

// A first start: the default bindings of the first controller and of the hotkeys.
void WriteFirstStartDefaults(SettingsInterface& layer)
{
  VMManager::WriteDefaultSettings(layer, false, false, true, true, false);
}

SettingsInterface& RunOnlyDefaults(const std::string& path, const std::string& why)
{
  std::fprintf(stderr, "BootMachine: %s %s; the run starts from the default settings and saves none\n",
               path.c_str(), why.c_str());
  s_memory_layer = std::make_unique<MemorySettingsInterface>();
  WriteFirstStartDefaults(*s_memory_layer);
  return *s_memory_layer;
}

// Credentials kept in the run's memory: saving a token says, once, that it goes no further.
class RunOnlyCredentials final : public MemorySettingsInterface
{
public:
  bool Save(Error* error) override
  {
    if (!m_told && HasValue("Achievements", "Token"))
    {
      m_told = true;
      std::fprintf(stderr, "BootMachine: no secret store answers: the achievements log-in is kept for this run only\n");
    }
    return MemorySettingsInterface::Save(error);
  }

private:
  bool m_told = false;
};

} // namespace

SettingsInterface& OpenWindowSettings(const std::string& settings_folder)
{
  const std::string path = Path::Join(settings_folder, "vemux.ini");
  std::error_code code;
  const auto status = std::filesystem::status(path, code);
  if (std::filesystem::exists(status))
  {
    if (!std::filesystem::is_regular_file(status))
      return RunOnlyDefaults(path, "is not a file");
    auto layer = std::make_unique<INISettingsInterface>(path);
    if (!layer->ReadFile())
      return RunOnlyDefaults(path, "cannot be read as a settings file");
    // A file with text in it but no setting is something else under this name: it stays.
    if (layer->HasNoValues() && std::filesystem::file_size(path, code) > 0)
      return RunOnlyDefaults(path, "holds no settings");
    s_file_layer = std::move(layer);
  }
  else
  {
    s_file_layer = std::make_unique<INISettingsInterface>(path);
  }
  uint32_t version = 0;
  if (!s_file_layer->ReadUIntValue("UI", "SettingsVersion", &version))
    WriteFirstStartDefaults(*s_file_layer);
  return *s_file_layer;
}

void PersistWindowSettings()
{
  if (!s_file_layer || s_save_failed)
    return;
  Error error;
  const auto lock = Host::AcquireSettingsLock();
  if (s_file_layer->Save(&error))
    return;
  s_save_failed = true;
  std::fprintf(stderr, "BootMachine: cannot save the settings to %s: %s; they are kept for this run only\n",
               s_file_layer->GetFileName().c_str(), error.description.c_str());
}

void InstallWindowCredentials()
{
  // The secret store answers on the session bus; without one nothing is asked of it.
  if (std::getenv("DBUS_SESSION_BUS_ADDRESS") && Host::Internal::InstallSecretCredentialsLayer())
    return;
  static RunOnlyCredentials run_only;
  const auto credentials_lock = Host::AcquireCredentialsLock();
  const auto settings_lock = Host::AcquireSettingsLock();
  Host::Internal::SetCredentialsSettingsLayer(&run_only);
}
