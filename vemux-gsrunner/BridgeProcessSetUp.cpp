#include "vemux-gsrunner/BridgeProcessSetUp.h"

#include <cstdlib>

#include "common/FileSystem.h"
#include "common/Logger.h"
#include "common/MemorySettingsInterface.h"
#include "common/Path.h"
#include "common/TextUtil.h"
#include "vemux/Config/EmuFolders.h"
#include "vemux/Config/HostSettings.h"
#include "vemux/ImGui/ImGuiManager.h"
#include "vemux/VM/VMManager.h"

namespace {

// Everything admitted, detail lines included.
constexpr LogLevel kBridgeLogLevel = 5;

bool g_bridge_process_ready = false;
bool g_bridge_logging_ready = false;
bool g_bridge_no_console = false;
// The base layer can be installed once per process; a set-up that failed after filling it
// skips this step when it runs again.
bool g_bridge_settings_ready = false;

MemorySettingsInterface& BridgeBaseSettings()
{
  static MemorySettingsInterface g_bridge_base_settings;
  return g_bridge_base_settings;
}

bool SetUpFolders(std::string* error)
{
  const std::string library_directory = BridgeLibraryDirectory();
  const std::string resources = library_directory.empty() ? std::string() : Path::Join(library_directory, "resources");
  if (resources.empty() || !FileSystem::IsDirectory(resources.c_str()))
  {
    *error = "VEMUX resources directory is unavailable beside the verified bridge";
    return false;
  }
  EmuFolders::Resources = Path::ResolveDotSegments(resources);
  if (!FileSystem::IsDirectory(EmuFolders::Resources.c_str()) || !EmuFolders::DetectDataRoot(nullptr))
  {
    *error = "VEMUX resources/data directory setup failed";
    return false;
  }
  EmuFolders::UserResources = EmuFolders::Resources;
  return true;
}

void SetUpSettings()
{
  if (g_bridge_settings_ready)
    return;
  MemorySettingsInterface& base = BridgeBaseSettings();
  {
    const auto lock = Host::AcquireSettingsLock();
    Host::Internal::SetBaseSettingsLayer(&base);
  }
  VMManager::WriteDefaultSettings(base, true, true, true, true, true);
  VMManager::LoadEarlySettings();
  g_bridge_settings_ready = true;
}

bool SetUpFont(std::string* error)
{
  const std::string path = EmuFolders::ResolveResourcePath("fonts/Roboto-Regular.ttf");
  // The UI layer borrows the bytes for as long as it has fonts, so the mapping stays for the
  // life of the process.
  const FileSystem::MappedView font = FileSystem::MapFileReadOnly(path.c_str());
  if (!font.base)
  {
    *error = "VEMUX resource font is unavailable: " + path;
    return false;
  }
  ImGuiManager::FontInfo info;
  info.data = font.base;
  info.size = static_cast<uint32_t>(font.size);
  ImGuiManager::SetFonts({info});
  return true;
}

}  // namespace

std::string BridgeLibraryDirectory()
{
  const std::string module = FileSystem::ModulePath();
  if (module.empty())
    return {};
  return std::string(Path::DirectoryPart(Path::ResolveDotSegments(module)));
}

void BridgeSetUpLogging()
{
  if (g_bridge_logging_ready)
    return;
  if (const char* text = std::getenv("VEMUX_NOCONSOLE"))
    g_bridge_no_console = TextUtil::ParseBool(text).value_or(false);
  if (!g_bridge_no_console)
    Logger::SetConsoleSinkLevel(kBridgeLogLevel);
  const char* log_file = std::getenv("ZELT_VEMUX_GS_LOG_FILE");
  if (log_file && *log_file)
    Logger::SetFileSink(kBridgeLogLevel, log_file);
  g_bridge_logging_ready = true;
}

bool BridgeProcessSetUp(std::string* error)
{
  BridgeBaseSettings();
  if (g_bridge_process_ready)
    return true;
  BridgeSetUpLogging();
  EmuFolders::DetectProgramFolder();
  if (!SetUpFolders(error))
    return false;

  const char* processor_message = nullptr;
  if (!VMManager::CheckHostProcessor(&processor_message))
  {
    *error = processor_message ? processor_message : "VEMUX early hardware checks failed";
    return false;
  }
  SetUpSettings();
  if (!SetUpFont(error))
    return false;
  g_bridge_process_ready = true;
  return true;
}
