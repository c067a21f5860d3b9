#include "launcher/SettingsSave.h"

#include "launcher/Launcher.h"

namespace launcher {

bool applyAndSave(const PageValues& values, std::string* error)
{
  const bool diagnostics = applyPageSettings(
      values,
      [](std::string_view section, std::string_view key, std::string_view def) {
        return settingsIni.get(section, key, def);
      },
      [](std::string_view section, std::string_view key, std::string_view value) {
        settingsIni.set(section, key, value);
      });
  launcherIni.set("launcher", "diagnostics", diagnostics ? "true" : "false");
  const std::filesystem::path settingsPath = gameDir / "settings.ini";
  if (!settingsIni.save(settingsPath)) {
    *error = "Could not write " + settingsPath.string();
    return false;
  }
  (void)launcherIni.save(exeDir / "launcher.ini");
  return true;
}

}  // namespace launcher
