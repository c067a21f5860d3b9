// BootMachine: boots a machine through the VM manager, runs it on this thread's CPU loop, prints
// the guest's console text and the disc and executable identity, and shuts it down.
//
//   BootMachine --bios FILE [--iso FILE | --elf FILE] [--instructions N | --fields N] [--pnach FILE]
//               [--save-state-at N --save-state-file FILE [--state-compression TYPE:RATIO]
//               [--ram-dump FILE]] [--load-state FILE] [--pine SLOT] [--run-until-eof]
//               [--input-recording FILE:record|replay] [--state-folder DIR] [--debug-boot]
//               [--ee-cpu interpreter|recompiler] [--fastmem on|off] [--withhold-code-area]
//               [--iop-cpu interpreter|recompiler]
//               [--achievements-server URL --achievements-user U --achievements-token T
//               [--achievements-hardcore]]
//   BootMachine --gs-dump FILE --snapshot FILE [--fields N]
//
// --fields N runs N guest fields (default 1); --instructions N steps N instructions instead. After
// the identity lines a boot prints the VU0 and VU1 providers the settings chose.
// Units not built yet answer as the VM manager's link defaults do; the GS thread runs with
// recording fakes. --pnach parses a patch file and reports its groups (patches are not applied).
// --save-state-at N writes a save state to the --save-state-file after N of the --instructions (on
// a zip thread; the shutdown waits for it) and runs on. --load-state boots with the state file
// loaded and runs the --instructions from there; with --elf the same direct user mapping is made.
// --state-compression sets the save-state compression type and ratio; --ram-dump writes EE RAM as
// it stood when the state was saved. --debug-boot boots for debugging, as a front end's "boot and
// debug" does, and prints the temporary breakpoints the debugger holds after the run.
//
// --ee-cpu chooses the EE's execution provider (the interpreter by default) and --fastmem the
// recompiler's fast memory access (on by default); both are written into the settings before the
// boot. The recompiler runs whole blocks, never single instructions, so --instructions and
// --save-state-at are refused with it. --withhold-code-area makes the recompiler's code area
// unavailable, as a machine that cannot reserve it sees it.
//
// --window WxH opens an X11 window on $DISPLAY that shows the machine's GS on the Vulkan renderer
// with the full-screen interface, and runs the CPU-thread loop on a thread of its own. With --iso
// or --elf that file boots at once (with both, the disc boots and the ELF is placed as its boot
// file); otherwise nothing boots until the interface starts a game. The
// identity lines are printed whenever a machine starts. --ui-script drives the interface (see
// UiScript.h); the program ends at the script's `exit` or when the interface asks to leave, and
// prints "Main window: N" first. --setting writes a value into the base settings layer (any mode);
// --print-setting SECTION/KEY prints "Setting SECTION/KEY=VALUE" from that layer once the window
// has closed. --data-root DIR makes DIR the data root, where the interface puts new images and
// keeps the input profiles (DIR/inputprofiles).
// --game FILE scans the file into the game list before the window opens (repeatable), as the
// interface's game list window shows only the files the list was given.
//
// --gs-dump boots a GS dump file instead, which needs no BIOS: the GS thread runs the machine's GS
// (the software renderer on the processor's Vulkan driver, without the on-screen UI), the dump
// plays N fields, and --snapshot writes the picture shown after them (RGBA8 rows) and prints
// "Picture: W x H".
//
// --pine SLOT turns the PINE server on at that slot. --run-until-eof runs fields until standard
// input closes, running the work posted to the CPU thread at each vsync, and first prints
// "PINE: listening on 127.0.0.1:SLOT" when the server runs.
//
// --state-folder names the folder of the save-state slots. --iop-cpu chooses the IOP's execution
// provider (the interpreter unless asked).
// --input-recording attaches an existing recording file in record or replay mode, counting from
// power-on, and turns the recording and controller logs on.
//
// With --elf, the BIOS reset code runs until its idle loop (a branch to itself); then the ELF's
// segments are copied into RAM and the EE starts at its entry, with user memory mapped directly.
// That is a test shortcut for the loader the BIOS would run, which needs the IOP and the drive.
// With --iso as well, the disc is identified as usual and the ELF stands for its boot file.
//
// --achievements-server turns the achievements service on against that address, logged in as the
// user with the token; the badge cache is a temporary folder removed at the end.
// --achievements-hardcore asks for hardcore mode: a boot that loads a state then stops with the
// confirmation the user would be asked ("Confirmation required: ...") and exit code 3.
#include "MachineWindow.h"
#include "vemux/EE/EeDeviceFakes.h"
#include "BootMachineGsLinks.h"
#include "BootMachineAchievements.h"
#include "vemux/RunEEProgram/EEProgramRun.h"
#include "vemux/VM/GSFreezeMarker.h"

#include "TestPaths.h"

#include "common/Error.h"
#include "common/FileSystem.h"
#include "common/Logger.h"
#include "common/MemorySettingsInterface.h"
#include "common/Path.h"
#include "vemux/Config/Config.h"
#include "vemux/Config/EmuFolders.h"
#include "vemux/Config/HostSettings.h"
#include "vemux/EE/EeBiosCalls.h"
#include "vemux/EE/EeCpuProvider.h"
#include "vemux/EE/EeMemory.h"
#include "vemux/EE/EeMemoryBlock.h"
#include "vemux/EE/EeRegisters.h"
#include "vemux/EE/EeTimers.h"
#include "vemux/EE/Vtlb.h"
#include "vemux/EE/VtlbAccess.h"
#include "vemux/GS/Renderers/Common/GSRendererLinks.h"
#include "vemux/GS/Renderers/Common/MTGS.h"
#include "vemux/GameList/GameList.h"
#include "vemux/ImGui/ImGuiManager.h"
#include "vemux/ImGui/ImGuiUIFonts.h"
#include "vemux/PINE/PINEServer.h"
#include "vemux/Recording/InputRecording.h"
#include "vemux/VM/Files/Patch.h"
#include "vemux/VM/SaveStates/VMSaveStates.h"
#include "vemux/VM/VMLifecycle.h"
#include "vemux/VM/VMLifecycleLinks.h"
#include "vemux/VM/VMManager.h"
#include "vemux/VM/VMSpeedLimiter.h"
#include "vemux/VU/VuMicro.h"
#include "vemux/debugger/BreakpointManagerTestAccess.h"
#include "vemux/x86/EE/EeRecompiler.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

struct Options
{
  std::string bios;
  std::string iso;
  std::string elf;
  std::string pnach;
  std::string save_state_file;
  std::string load_state;
  std::string ram_dump;
  std::string gs_dump;
  std::string snapshot;
  int compression_type = -1;
  int compression_ratio = 0;
  uint64_t instructions = 0;
  uint64_t save_state_at = 0;
  uint32_t fields = 1;
  int pine_slot = -1;
  bool run_until_eof = false;
  std::string recording;
  bool record = false;
  std::string state_folder;
  bool debug_boot = false;
  bool ee_recompiler = false;
  bool fastmem = true;
  bool withhold_code_area = false;
  bool iop_recompiler = false;
  std::string window;
  std::string ui_script;
  // SECTION/KEY=VALUE texts written into the base settings layer.
  std::vector<std::string> settings;
  std::vector<std::string> printed_settings;
  std::string data_root;
  std::vector<std::string> games;
  MachineWindowOptions window_options;
  AchievementsOptions achievements;
};

// FILE:record or FILE:replay.
bool ParseRecording(const std::string& value, Options* options)
{
  const size_t colon = value.rfind(':');
  if (colon == std::string::npos || colon == 0)
    return false;
  const std::string mode = value.substr(colon + 1);
  if (mode != "record" && mode != "replay")
    return false;
  options->recording = value.substr(0, colon);
  options->record = mode == "record";
  return true;
}

int Usage()
{
  std::fputs("usage: BootMachine --bios FILE [--iso FILE | --elf FILE] [--instructions N | --fields N] "
             "[--pnach FILE] [--save-state-at N --save-state-file FILE] [--load-state FILE] [--debug-boot]\n"
             "                   [--ee-cpu interpreter|recompiler] [--fastmem on|off] [--withhold-code-area]\n"
             "                   [--iop-cpu interpreter|recompiler]\n"
             "       (--instructions and --save-state-at step the EE interpreter only)\n"
             "       BootMachine --gs-dump FILE --snapshot FILE [--fields N]\n"
             "       BootMachine --window WxH [--bios FILE] [--iso FILE] [--elf FILE] [--ui-script FILE]\n"
             "                   [--setting SECTION/KEY=VALUE]... [--print-setting SECTION/KEY]...\n"
             "                   [--data-root DIR] [--game FILE]...\n",
             stderr);
  return 2;
}

bool ParseCount(const char* text, uint64_t* value)
{
  char* end = nullptr;
  errno = 0;
  *value = std::strtoull(text, &end, 0);
  return errno == 0 && *text != '\0' && *end == '\0';
}

bool ParseOptions(int argc, char** argv, Options* options)
{
  for (int i = 1; i < argc; ++i)
  {
    const std::string arg = argv[i];
    if (arg == "--debug-boot")
    {
      options->debug_boot = true;
      continue;
    }
    if (arg == "--run-until-eof")
    {
      options->run_until_eof = true;
      continue;
    }
    if (arg == "--withhold-code-area")
    {
      options->withhold_code_area = true;
      continue;
    }
    if (arg == "--achievements-hardcore")
    {
      options->achievements.hardcore = true;
      continue;
    }
    if (i + 1 >= argc)
      return false;
    const char* value = argv[++i];
    uint64_t count = 0;
    if (arg == "--bios")
      options->bios = value;
    else if (arg == "--iso")
      options->iso = value;
    else if (arg == "--elf")
      options->elf = value;
    else if (arg == "--pnach")
      options->pnach = value;
    else if (arg == "--save-state-file")
      options->save_state_file = value;
    else if (arg == "--ram-dump")
      options->ram_dump = value;
    else if (arg == "--state-compression" &&
             std::sscanf(value, "%d:%d", &options->compression_type, &options->compression_ratio) == 2)
      continue;
    else if (arg == "--load-state")
      options->load_state = value;
    else if (arg == "--gs-dump")
      options->gs_dump = value;
    else if (arg == "--snapshot")
      options->snapshot = value;
    else if (arg == "--save-state-at" && ParseCount(value, &count) && count > 0)
      options->save_state_at = count;
    else if (arg == "--instructions" && ParseCount(value, &count))
      options->instructions = count;
    else if (arg == "--iop-cpu" && (std::strcmp(value, "interpreter") == 0 || std::strcmp(value, "recompiler") == 0))
      options->iop_recompiler = std::strcmp(value, "recompiler") == 0;
    else if (arg == "--state-folder")
      options->state_folder = value;
    else if (arg == "--ee-cpu" && (std::strcmp(value, "interpreter") == 0 || std::strcmp(value, "recompiler") == 0))
      options->ee_recompiler = std::strcmp(value, "recompiler") == 0;
    else if (arg == "--fastmem" && (std::strcmp(value, "on") == 0 || std::strcmp(value, "off") == 0))
      options->fastmem = std::strcmp(value, "on") == 0;
    else if (arg == "--window" && ParseWindowSize(value, &options->window_options))
      options->window = value;
    else if (arg == "--ui-script")
      options->ui_script = value;
    else if (arg == "--setting" && std::strchr(value, '=') && std::strchr(value, '/') < std::strchr(value, '=') &&
             std::strchr(value, '/'))
      options->settings.push_back(value);
    else if (arg == "--print-setting" && std::strchr(value, '/'))
      options->printed_settings.push_back(value);
    else if (arg == "--data-root")
      options->data_root = value;
    else if (arg == "--game")
      options->games.push_back(value);
    else if (arg == "--input-recording" && ParseRecording(value, options))
      continue;
    else if (arg == "--pine" && std::sscanf(value, "%d", &options->pine_slot) == 1)
      continue;
    else if (arg == "--fields" && ParseCount(value, &count) && count > 0 && count <= 0xFFFFFFFF)
      options->fields = static_cast<uint32_t>(count);
    else if (!ParseAchievementsOption(arg, value, &options->achievements))
      return false;
  }
  if (options->ee_recompiler && (options->instructions != 0 || options->save_state_at != 0))
    return false;
  const bool save_complete = (options->save_state_at == 0) == options->save_state_file.empty() &&
                             (options->save_state_at == 0 || options->save_state_at <= options->instructions);
  if (!options->gs_dump.empty())
    return !options->snapshot.empty() && options->bios.empty() && options->iso.empty() && options->elf.empty() &&
           options->instructions == 0 && options->load_state.empty() && options->save_state_at == 0;
  if (options->window.empty() && !options->ui_script.empty())
    return false;
  return (!options->bios.empty() || !options->window.empty()) && save_complete &&
         AchievementsOptionsComplete(options->achievements);
}

void SaveState(const std::string& path, const std::string& ram_dump)
{
  if (!ram_dump.empty() && !FileSystem::SaveFileBytes(ram_dump.c_str(), eeMemBase, eeRamSize))
  {
    std::fprintf(stderr, "cannot write %s\n", ram_dump.c_str());
    std::exit(1);
  }
  VMManager::SaveStateToFile(path, -1, true, false, [](const std::string& message) {
    std::fprintf(stderr, "save state failed: %s\n", message.c_str());
    std::exit(1);
  });
  // Through the log, so it stands in order among the guest's console lines.
  LogInfo("Save state written to %s", path.c_str());
}

// The GS thread's picture after the run, written as RGBA8 rows.
bool WriteSnapshot(const std::string& path)
{
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;
  if (!MTGS::SaveMemorySnapshot(0, 0, false, true, &width, &height, &pixels) ||
      !FileSystem::SaveFileBytes(path.c_str(), pixels.data(), pixels.size() * 4))
    return false;
  std::printf("Picture: %u x %u\n", width, height);
  return true;
}

// --run-until-eof: the VM manager's CPU-thread queue runs here, its work at each guest vsync (the
// lifecycle's message pump) and between fields. When standard input closes, a posted task pauses
// the machine so that the field loop ends.
std::atomic<bool> s_input_closed{false};

void PostToCpuThread(std::function<void()> task)
{
  VMManager::PostToCpuThread(std::move(task), false);
}

void RunUntilInputCloses()
{
  VMManager::Internal::OpenCpuThreadQueue();
  std::thread([] {
    char byte;
    while (read(STDIN_FILENO, &byte, 1) > 0)
    {
    }
    s_input_closed.store(true);
    VMManager::PostToCpuThread(
      [] {
        if (VMManager::CurrentVMState() == VMRunState::Running)
          VMManager::ChangeVMState(VMRunState::Paused);
      },
      false);
  }).detach();
  // The boot leaves the machine paused. It runs before the server is announced, so that a client
  // asking at once finds it running.
  VMManager::ChangeVMState(VMRunState::Running);
  if (PINEServer::IsRunning())
    std::printf("PINE: listening on 127.0.0.1:%d\n", PINEServer::CurrentSlot());
  std::fflush(stdout);
  while (!s_input_closed.load() && VMManager::IsVMLive())
  {
    VMManager::Internal::RunCpuThreadTasks();
    VMManager::Internal::RunCpuThreadOnce();
  }
  VMManager::Internal::CloseCpuThreadQueue();
}

void PrintIdentity()
{
  std::printf("Serial: %s\n", VMManager::CurrentDiscSerial().c_str());
  std::printf("Title: %s\n", VMManager::CurrentTitle(false).c_str());
  std::printf("Version: %s\n", VMManager::CurrentDiscVersion().c_str());
  std::printf("Disc CRC: %08X\n", VMManager::CurrentDiscCRC());
  std::printf("Boot ELF: %s\n", VMManager::CurrentDiscBootElf().c_str());
  // The machine's frame counter: a loaded state's own.
  std::printf("Frame count: %u\n", guestFrameCount);
}

// The window mode draws with the built resources and font; its shader cache lives in a scratch
// folder removed at the end.
int RunWindow(Options& options)
{
  EmuFolders::Resources = VEMUX_BINARY_DIR "/vemux-gsrunner/resources";
  char cache[] = "/tmp/bootmachine-cache-XXXXXX";
  if (!mkdtemp(cache))
  {
    std::fprintf(stderr, "cannot make a cache folder: %s\n", std::strerror(errno));
    return 1;
  }
  EmuFolders::Cache = cache;
  std::string font_error;
  std::vector<ImGuiManager::FontInfo> fonts = ImGuiManager::LoadUIFontList(&font_error);
  if (fonts.empty())
  {
    std::fprintf(stderr, "%s\n", font_error.c_str());
    return 1;
  }
  ImGuiManager::SetFonts(std::move(fonts));
  // The game list answers the VM manager's questions about its files (the serial and CRC a resume
  // state is found by); its covers are in the data root's folder, which the machine's own folder
  // settings only resolve when it boots.
  if (!options.games.empty())
    GameList::Initialize();
  if (!options.data_root.empty())
    EmuFolders::Covers = Path::Join(options.data_root, "covers");
  for (const std::string& game : options.games)
  {
    if (!GameList::RescanPath(game))
    {
      std::fprintf(stderr, "cannot scan %s into the game list\n", game.c_str());
      return 1;
    }
  }

  options.window_options.boot_path = options.iso.empty() ? options.elf : options.iso;
  // With both, the disc is identified and the ELF, its boot file, is placed as without a window.
  const std::string placed_elf = options.iso.empty() ? std::string() : options.elf;
  options.window_options.on_vm_started = [placed_elf] {
    PrintIdentity();
    std::fflush(stdout);
    if (placed_elf.empty())
      return;
    Error error;
    if (!RunToBiosIdleLoop() || !PlaceElf(placed_elf, &error))
    {
      std::fprintf(stderr, "cannot start the ELF: %s\n",
                   error.description.empty() ? "the BIOS never reached its idle loop" : error.description.c_str());
      return;
    }
    MarkDiscBootFileRunning(placed_elf);
  };
  const int status = RunMachineWindow(options.window_options);
  for (const std::string& setting : options.printed_settings)
  {
    const size_t slash = setting.rfind('/');
    const std::string value = Host::Internal::BaseSettingsLayer()->ReadStringValue(
      setting.substr(0, slash).c_str(), setting.substr(slash + 1).c_str(), "");
    std::printf("Setting %s=%s\n", setting.c_str(), value.c_str());
  }
  std::filesystem::remove_all(cache);
  return status;
}

} // namespace

int main(int argc, char** argv)
{
  Options options;
  if (!ParseOptions(argc, argv, &options))
    return Usage();
  std::string script_error;
  if (!options.ui_script.empty() &&
      !ReadUiScript(options.ui_script, &options.window_options.script, &script_error))
  {
    std::fprintf(stderr, "%s\n", script_error.c_str());
    return Usage();
  }

  static MemorySettingsInterface base;
  Host::Internal::SetBaseSettingsLayer(&base);
  if (!options.bios.empty())
    base.SetStringValue("Filenames", "BIOS", std::string(Path::FileNamePart(options.bios)).c_str());
  base.SetBoolValue("Logging", "EnableSystemConsole", true);
  base.SetBoolValue("Logging", "EnableFileLogging", false);
  base.SetBoolValue("Logging", "EnableEEConsole", true);
  base.SetBoolValue("EmuCore/CPU/Recompiler", "EnableIOP", options.iop_recompiler);
  base.SetBoolValue("Logging", "EnableTimestamps", false);
  base.SetIntValue("EmuCore/GS", "VsyncQueueSize", 1 << 30);
  base.SetBoolValue("EmuCore/CPU/Recompiler", "EnableEE", options.ee_recompiler);
  base.SetBoolValue("EmuCore/CPU/Recompiler", "EnableFastmem", options.fastmem);
  recWithholdCodeAreaForTest(options.withhold_code_area);
  if (options.compression_type >= 0)
  {
    base.SetIntValue("EmuCore", "SavestateCompressionType", options.compression_type);
    base.SetIntValue("EmuCore", "SavestateCompressionRatio", options.compression_ratio);
  }
  if (options.pine_slot >= 0)
  {
    base.SetBoolValue("EmuCore", "EnablePINE", true);
    base.SetIntValue("EmuCore", "PINESlot", options.pine_slot);
  }
  if (!options.recording.empty())
  {
    base.SetBoolValue("Logging", "EnableInputRecordingLogs", true);
    base.SetBoolValue("Logging", "EnableControllerLogs", true);
  }
  if (!options.gs_dump.empty())
  {
    base.SetIntValue("EmuCore/GS", "Renderer", static_cast<int>(GSRendererType::Software));
    base.SetIntValue("EmuCore/GS", "extrathreads", 0);
  }
  if (!options.window.empty())
    base.SetIntValue("EmuCore/GS", "Renderer", static_cast<int>(GSRendererType::Vulkan));
  for (const std::string& setting : options.settings)
  {
    const size_t equals = setting.find('=');
    const size_t slash = setting.rfind('/', equals);
    base.SetStringValue(setting.substr(0, slash).c_str(), setting.substr(slash + 1, equals - slash - 1).c_str(),
                        setting.substr(equals + 1).c_str());
  }
  EmuFolders::Bios = std::string(Path::DirectoryPart(options.bios));
  if (!options.data_root.empty())
  {
    EmuFolders::DataRoot = options.data_root;
    EmuFolders::InputProfiles = Path::Join(options.data_root, "inputprofiles");
  }
  VMManager::LoadSettings();
  if (!options.state_folder.empty())
    EmuFolders::Savestates = options.state_folder;
  const AchievementsSession achievements(options.achievements, base);
  // A dump plays on the machine's own GS, which opens without the on-screen UI.
  GSRendererLinks without_ui;
  if (!options.gs_dump.empty())
  {
    const std::string cache = std::string(Path::DirectoryPart(options.snapshot)) + "/gs-cache";
    std::filesystem::create_directories(cache);
    EmuFolders::Resources = VEMUX_BINARY_DIR "/vemux-gsrunner/resources";
    EmuFolders::Cache = cache;
    GSSetRendererLinks(&without_ui);
  }

  if (!options.pnach.empty())
  {
    std::optional<std::string> text = FileSystem::LoadFileText(options.pnach.c_str());
    if (!text)
    {
      std::fprintf(stderr, "cannot read %s\n", options.pnach.c_str());
      return 1;
    }
    std::vector<Patch::PatchGroup> groups;
    std::printf("Patch groups: %u (not applied)\n", Patch::LoadPatchesFromString(groups, *text));
  }

  if (!options.window.empty())
    return RunWindow(options);
  if (options.run_until_eof)
    PINEServer::SetCpuThreadRunner(PostToCpuThread);
  std::optional<BootMachineGsLinks> gs;
  if (options.gs_dump.empty())
  {
    gs.emplace();
    gs->on_freeze = FreezeGsMarker;
  }
  breakAtElfEntry = options.debug_boot;
  VMBootParameters params;
  params.source_path = options.gs_dump.empty() ? options.iso : options.gs_dump;
  params.start_unlimited = true;
  params.state_file = options.load_state;
  Error error;
  const VMBootResult booted = VMManager::Boot(params, &error);
  if (booted == VMBootResult::ConfirmationRequired)
    return ReportConfirmationRequired();
  if (booted != VMBootResult::Started)
  {
    std::fprintf(stderr, "boot failed: %s\n", error.description.c_str());
    return 1;
  }
  PrintIdentity();
  std::printf("VU providers: %s, %s\n", activeVu0Cpu->LongLabel(), activeVu1Cpu->LongLabel());

  if (!options.load_state.empty())
  {
    if (!options.elf.empty())
      MapUserMemoryDirectly();
  }
  else if (!options.elf.empty())
  {
    if (!RunToBiosIdleLoop() || !PlaceElf(options.elf, &error))
    {
      std::fprintf(stderr, "cannot start the ELF: %s\n",
                   error.description.empty() ? "the BIOS never reached its idle loop" : error.description.c_str());
      VMManager::Shutdown(false);
      return 1;
    }
    // The placed program stands for the disc's boot file, started as the loader would start it.
    if (!options.iso.empty())
      MarkDiscBootFileRunning(options.elf);
  }

  if (!options.recording.empty() &&
      !g_input_recording_state.attachForTesting(options.recording, InputRecording::kStartFromPowerOn, options.record,
                                                &error))
  {
    std::fprintf(stderr, "cannot open the recording: %s\n", error.description.c_str());
    VMManager::Shutdown(false);
    return 1;
  }

  if (options.run_until_eof)
  {
    RunUntilInputCloses();
  }
  else if (options.instructions != 0)
  {
    for (uint64_t i = 0; i < options.instructions; ++i)
    {
      if (options.save_state_at != 0 && i == options.save_state_at)
        SaveState(options.save_state_file, options.ram_dump);
      activeEeCpu->Step();
    }
  }
  else
  {
    VMManager::AdvanceFrames(options.fields);
    while (VMManager::CurrentVMState() == VMRunState::Running)
      VMManager::Internal::RunCpuThreadOnce();
  }
  if (!options.snapshot.empty() && !WriteSnapshot(options.snapshot))
  {
    std::fprintf(stderr, "cannot take the picture into %s\n", options.snapshot.c_str());
    VMManager::Shutdown(false);
    return 1;
  }
  if (options.debug_boot)
  {
    for (const Breakpoint& breakpoint : BreakpointManagerTestAccess::Breakpoints())
    {
      if (breakpoint.temporary)
        std::printf("Temporary breakpoint: %08x%s\n", breakpoint.address, breakpoint.enabled ? "" : " (disabled)");
    }
  }
  std::fflush(stdout);
  VMManager::Shutdown(false);
  return 0;
}
