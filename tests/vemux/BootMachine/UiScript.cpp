#include "UiScript.h"

#include "WindowProbe.h"

#include "vemux/ImGui/FullscreenUI.h"
#include "vemux/ImGui/FullscreenUIAbout.h"
#include "vemux/ImGui/FullscreenUIAchievementsSettings.h"
#include "vemux/ImGui/FullscreenUIMachineControl.h"
#include "vemux/ImGui/FullscreenUIPauseMenu.h"
#include "vemux/ImGui/FullscreenUISaveStates.h"
#include "vemux/ImGui/FullscreenUISettings.h"
#include "vemux/ImGui/FullscreenUISettingsReset.h"
#include "vemux/ImGui/SaveStateSelectorUI.h"
#include "vemux/Input/InputBindingTypes.h"
#include "vemux/Input/SDLInputNames.h"
#include "vemux/VM/VMLifecycle.h"

#include <imgui.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <optional>
#include <sstream>
#include <string_view>
#include <utility>

namespace {

constexpr std::pair<std::string_view, GenericInputBinding> kPadButtons[] = {
    {"DPadUp", GenericInputBinding::DPadUp},
    {"DPadRight", GenericInputBinding::DPadRight},
    {"DPadLeft", GenericInputBinding::DPadLeft},
    {"DPadDown", GenericInputBinding::DPadDown},
    {"L3", GenericInputBinding::L3},
    {"R3", GenericInputBinding::R3},
    {"Triangle", GenericInputBinding::Triangle},
    {"Circle", GenericInputBinding::Circle},
    {"Cross", GenericInputBinding::Cross},
    {"Square", GenericInputBinding::Square},
    {"Select", GenericInputBinding::Select},
    {"Start", GenericInputBinding::Start},
    {"System", GenericInputBinding::System},
    {"L1", GenericInputBinding::L1},
    {"L2", GenericInputBinding::L2},
    {"R1", GenericInputBinding::R1},
    {"R2", GenericInputBinding::R2},
};

bool ParseNumber(const std::string& text, double maximum, double* value)
{
  if (text.empty())
    return false;
  char* end = nullptr;
  errno = 0;
  *value = std::strtod(text.c_str(), &end);
  return errno == 0 && *end == '\0' && *value >= 0.0 && *value <= maximum;
}

int NamedKeyCode(const std::string& name)
{
  for (int key = ImGuiKey_NamedKey_BEGIN; key < ImGuiKey_NamedKey_END; ++key)
  {
    if (name == ImGui::GetKeyName(static_cast<ImGuiKey>(key)))
      return key;
  }
  return -1;
}

int PadCode(const std::string& name)
{
  for (const auto& [button_name, binding] : kPadButtons)
  {
    if (name == button_name)
      return static_cast<int>(binding);
  }
  return -1;
}

int ActionCode(const std::string& name)
{
  const std::vector<UiAction>& actions = UiScriptActions();
  for (size_t i = 0; i < actions.size(); ++i)
  {
    if (name == actions[i].name)
      return static_cast<int>(i);
  }
  return -1;
}

// The steps of a `vpad` line with the number of their arguments.
struct VirtualPadVerb
{
  std::string_view name;
  VirtualPadStep step;
  size_t arguments;
};
constexpr VirtualPadVerb kVirtualPadVerbs[] = {
    {"attach", VirtualPadStep::Attach, 0}, {"detach", VirtualPadStep::Detach, 0},
    {"press", VirtualPadStep::Press, 1},   {"release", VirtualPadStep::Release, 1},
    {"axis", VirtualPadStep::Axis, 2},
};

// "vpad attach|detach|press INPUT|release INPUT|axis INPUT VALUE".
bool ParseVirtualPadLine(const std::vector<std::string>& words, UiCommand* command, std::string* reason)
{
  command->kind = UiCommand::Kind::VirtualPad;
  const std::string step = words.size() > 1 ? words[1] : "";
  const auto verb = std::find_if(std::begin(kVirtualPadVerbs), std::end(kVirtualPadVerbs),
                                 [&](const VirtualPadVerb& v) { return v.name == step; });
  if (verb == std::end(kVirtualPadVerbs))
    return (*reason = "'vpad' takes attach, detach, press, release or axis"), false;
  if (words.size() != verb->arguments + 2)
    return (*reason = "'vpad " + step + "' takes " + std::to_string(verb->arguments) + " argument" +
                      (verb->arguments == 1 ? "" : "s")),
           false;
  command->code = static_cast<int>(verb->step);
  if (verb->arguments == 0)
    return true;
  // The input is a button for press and release, a whole axis for axis.
  const bool axis = verb->step == VirtualPadStep::Axis;
  const std::optional<InputBindingKey> input = SDLInputNames::ParseInput(0, words[2]);
  if (!input || (input->SubType() == 1) != axis ||
      (axis && (input->Modifier() != InputBindingKey::ModifierFullAxis || input->Invert())))
    return (*reason = "unknown pad " + std::string(axis ? "axis" : "button") + " '" + words[2] + "'"), false;
  command->file = words[2];
  if (!axis)
    return true;
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(words[3].c_str(), &end);
  if (errno != 0 || *end != '\0' || words[3].empty() || value < -1.0 || value > 1.0)
    return (*reason = "bad axis value '" + words[3] + "' (-1 to 1)"), false;
  command->x = static_cast<float>(value);
  return true;
}

// One line's words into a command; the reason when they make none.
bool ParseLine(const std::vector<std::string>& words, UiCommand* command, std::string* reason)
{
  const std::string& verb = words[0];
  const size_t arguments = words.size() - 1;
  auto wants = [&](size_t count) {
    if (arguments == count)
      return true;
    *reason = "'" + verb + "' takes " + std::to_string(count) + " argument" + (count == 1 ? "" : "s");
    return false;
  };
  double number = 0.0;
  if (verb == "frames")
  {
    command->kind = UiCommand::Kind::Frames;
    if (!wants(1))
      return false;
    if (!ParseNumber(words[1], 1e6, &number) || number != static_cast<uint32_t>(number))
      return (*reason = "bad frame count '" + words[1] + "'"), false;
    command->count = static_cast<uint32_t>(number);
    return true;
  }
  if (verb == "started")
  {
    command->kind = UiCommand::Kind::Started;
    return wants(0);
  }
  if (verb == "call" && arguments >= 1)
  {
    command->kind = UiCommand::Kind::Call;
    command->code = ActionCode(words[1]);
    if (command->code < 0)
      return (*reason = "unknown action '" + words[1] + "'"), false;
    const size_t wanted = UiScriptActions()[static_cast<size_t>(command->code)].argument_count;
    if (arguments - 1 != wanted)
      return (*reason = "'" + words[1] + "' takes " + std::to_string(wanted) + " argument" + (wanted == 1 ? "" : "s")),
             false;
    command->arguments.assign(words.begin() + 2, words.end());
    return true;
  }
  if (verb == "key" || verb == "pad" || verb == "call")
  {
    if (!wants(1))
      return false;
    command->kind = verb == "key" ? UiCommand::Kind::Key : verb == "pad" ? UiCommand::Kind::Pad : UiCommand::Kind::Call;
    command->code = verb == "key" ? NamedKeyCode(words[1]) : verb == "pad" ? PadCode(words[1]) : ActionCode(words[1]);
    if (command->code < 0)
      return (*reason = "unknown " + std::string(verb == "call" ? "action" : verb) + " '" + words[1] + "'"), false;
    return true;
  }
  if (verb == "click")
  {
    command->kind = UiCommand::Kind::Click;
    double y = 0.0;
    if (!wants(2))
      return false;
    if (!ParseNumber(words[1], 65535.0, &number) || !ParseNumber(words[2], 65535.0, &y))
      return (*reason = "bad position '" + words[1] + " " + words[2] + "'"), false;
    command->x = static_cast<float>(number);
    command->y = static_cast<float>(y);
    return true;
  }
  if (verb == "shot" || verb == "text")
  {
    command->kind = verb == "shot" ? UiCommand::Kind::Shot : UiCommand::Kind::Text;
    if (!wants(1))
      return false;
    command->file = words[1];
    return true;
  }
  if (verb == "fullscreen")
  {
    command->kind = UiCommand::Kind::Fullscreen;
    if (!wants(1))
      return false;
    if (words[1] != "yes" && words[1] != "no")
      return (*reason = "'fullscreen' takes yes or no, not '" + words[1] + "'"), false;
    command->count = words[1] == "yes" ? 1 : 0;
    return true;
  }
  if (verb == "sync" || verb == "state")
  {
    command->kind = verb == "sync" ? UiCommand::Kind::Sync : UiCommand::Kind::State;
    return wants(0);
  }
  if (verb == "hotkey")
  {
    command->kind = UiCommand::Kind::Hotkey;
    if (!wants(2))
      return false;
    if (!IsHotkeyName(words[1]))
      return (*reason = "unknown hotkey '" + words[1] + "'"), false;
    if (words[2] != "0" && words[2] != "1")
      return (*reason = "bad key state '" + words[2] + "'"), false;
    command->file = words[1];
    command->count = words[2] == "1" ? 1 : 0;
    return true;
  }
  if (verb == "vpad")
    return ParseVirtualPadLine(words, command, reason);
  if (verb == "exit")
  {
    command->kind = UiCommand::Kind::Exit;
    return wants(0);
  }
  *reason = "unknown command '" + verb + "'";
  return false;
}

} // namespace

const std::vector<UiAction>& UiScriptActions()
{
  using Arguments = const std::vector<std::string>&;
  static const std::vector<UiAction> actions = {
      {"DoStartFile", [](Arguments) { FullscreenUI::DoStartFile(); }, false, 0},
      {"DoStartBIOS", [](Arguments) { FullscreenUI::DoStartBIOS(); }, true, 0},
      {"DoStartDisc", [](Arguments) { FullscreenUI::DoStartDisc(); }, false, 0},
      {"RequestChangeDisc", [](Arguments) { FullscreenUI::RequestChangeDisc(); }, false, 0},
      {"RequestReset", [](Arguments) { FullscreenUI::RequestReset(); }, false, 0},
      {"RequestShutdown", [](Arguments) { FullscreenUI::RequestShutdown(false); }, false, 0},
      {"DoToggleFrameLimit", [](Arguments) { FullscreenUI::DoToggleFrameLimit(); }, false, 0},
      {"DoToggleSoftwareRenderer", [](Arguments) { FullscreenUI::DoToggleSoftwareRenderer(); }, false, 0},
      {"DoRequestExit", [](Arguments) { FullscreenUI::DoRequestExit(); }, false, 0},
      {"DoToggleFullscreen", [](Arguments) { FullscreenUI::DoToggleFullscreen(); }, false, 0},
      // Opens the interface page's "Reset Settings" prompt.
      {"DoResetSettings", [](Arguments) { FullscreenUI::DoResetSettings(); }, false, 0},
      {"ShowLandingWindow", [](Arguments) { FullscreenUI::ShowLandingWindow(); }, false, 0},
      {"OpenGlobalSettings", [](Arguments) { FullscreenUI::OpenGlobalSettings(); }, false, 0},
      {"OpenGameSettings",
       [](Arguments arguments) {
         FullscreenUI::OpenGameSettings(arguments[0], static_cast<uint32_t>(std::strtoul(arguments[1].c_str(), nullptr, 16)));
       },
       false, 2},
      {"SelectNextStateSlot", [](Arguments) { SaveStateSelectorUI::SelectNextSlot(true); }, false, 0},
      {"SelectPreviousStateSlot", [](Arguments) { SaveStateSelectorUI::SelectPreviousSlot(true); }, false, 0},
      // The pause-menu hotkey queues its own work to the GS thread.
      {"OpenPauseMenu", [](Arguments) { FullscreenUI::OpenPauseMenu(); }, true, 0},
      {"OpenLoadStateList", [](Arguments) { FullscreenUI::OpenSaveStateSelector(true); }, false, 0},
      {"OpenSaveStateList", [](Arguments) { FullscreenUI::OpenSaveStateSelector(false); }, false, 0},
      {"OpenAchievementsLoginWindow", [](Arguments) { FullscreenUI::OpenAchievementsLoginWindow(); }, false, 0},
      // Both queue the window to the GS thread, as the hotkeys do.
      {"OpenAchievementsWindow", [](Arguments) { FullscreenUI::OpenAchievementsWindow(); }, true, 0},
      {"OpenLeaderboardsWindow", [](Arguments) { FullscreenUI::OpenLeaderboardsWindow(); }, true, 0},
      // Ends the machine as a front end's exit does, writing the game's resume state first.
      {"ShutdownWithResumeState", [](Arguments) { VMManager::Shutdown(true); }, true, 0},
      // Takes the folders (states, snapshots, patches, ...) from the settings, under the data root.
      {"UpdateEmuFolders", [](Arguments) { VMManager::Internal::UpdateEmuFolders(); }, true, 0},
      // What the About window's links and the game list's folder row do with their address.
      {"ExitFullscreenAndOpenURL", [](Arguments arguments) { FullscreenUI::ExitFullscreenAndOpenURL(arguments[0]); },
       false, 1},
      // An input source's report that a device ("SDL-0") is gone, as a controller unplugged gives.
  };
  return actions;
}

bool ReadUiScript(const std::string& path, std::vector<UiCommand>* commands, std::string* error)
{
  std::ifstream file(path);
  if (!file)
  {
    *error = path + ": cannot be read";
    return false;
  }
  std::string text;
  for (int line = 1; std::getline(file, text); ++line)
  {
    std::istringstream stream(text);
    std::vector<std::string> words;
    // A word in double quotes may hold spaces (a path, say); a backslash in it escapes a quote.
    for (std::string word; stream >> std::quoted(word);)
      words.push_back(word);
    if (words.empty() || words[0][0] == '#')
      continue;
    UiCommand command;
    command.line = line;
    std::string reason;
    if (!ParseLine(words, &command, &reason))
    {
      *error = path + ":" + std::to_string(line) + ": " + reason;
      return false;
    }
    commands->push_back(std::move(command));
  }
  return true;
}
