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
// recording fakes. --pnach adds a patch file to the booted game's patches once the machine runs
// (not with --window), as a patch file found for the game joins them, and reports its groups; its
// continuous and dynamic patches apply as the machine runs on.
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
// --window WxH opens an X11 window on $DISPLAY that shows the machine's GS on the renderer the
// settings choose (automatic unless --setting says otherwise) with the full-screen interface, and
// runs the CPU-thread loop on a thread of its own. With --iso
// or --elf that file boots at once (with both, the disc boots and the ELF is placed as its boot
// file); otherwise nothing boots until the interface starts a game. The
// identity lines are printed whenever a machine starts. --ui-script drives the interface (see
// UiScript.h); the program ends at the script's `exit` or when the interface asks to leave, and
// prints "Main window: N" first; leaving shuts a running machine down, writing its resume state
// first when "SaveStateOnShutdown" is on. The window's base settings layer is kept in the data
// root's inis/vemux.ini (WindowSettings.h); a first start writes the default controllers (the first
// pad bound to the keyboard) and hotkeys into it. Without --ee-cpu or --iop-cpu the window runs
// the processors the settings choose. --setting writes a value into the base
// settings layer (any mode); --print-setting SECTION/KEY prints "Setting SECTION/KEY=VALUE" from
// that layer once the window has closed. --data-root DIR makes DIR the data root, where the
// interface puts new images and keeps the input profiles (DIR/inputprofiles). The window keeps
// every emulator folder under its data root (by default "vemux-bootmachine" in the user's data
// folder, HostFolders.h) but for the BIOS's and --state-folder's, and removes its cache folder when
// it ends, also at SIGINT and SIGTERM, which end it as closing the window does. --cache-from DIR
// fills the new cache folder with a copy of DIR's files, such as the shader cache another run left.
// --game FILE scans the file into the game list before the window opens (repeatable), as the
// interface's game list window shows only the files the list was given; an --elf given with it is
// placed as the boot file of the disc the interface starts.
//
// A bad option or value is named on one line, with a hint at --help, which prints the usage.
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
// user with the token; the badge cache is a temporary folder removed at the end. The window's
// landing heading shows the user's name and avatar.
// --achievements-hardcore asks for hardcore mode: a boot that loads a state then stops with the
// confirmation the user would be asked ("Confirmation required: ...") and exit code 3.
#include "BootMachineAchievements.h"
#include "BootMachineGsLinks.h"
#include "ExitSignals.h"
#include "HostFolders.h"
#include "MachineWindow.h"
#include "WindowGames.h"
#include "WindowSettings.h"
#include "vemux/EE/EeDeviceFakes.h"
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
#include "vemux/VM/PatchApply.h"
#include "vemux/VM/SaveStates/VMSaveStates.h"
#include "vemux/VM/VMLifecycle.h"
#include "vemux/VM/VMLifecycleLinks.h"
#include "vemux/VM/VMManager.h"
#include "vemux/VM/VMSpeedLimiter.h"
#include "vemux/VU/VuMicro.h"
#include "vemux/debugger/BreakpointManagerTestAccess.h"
#include "vemux/x86/EE/EeRecompiler.h"

#include <algorithm>
#include <atomic>
#include <iterator>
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
  // Unset: the interpreters without a window, the settings' choice (the recompilers by default) in
  // the window.
  std::optional<bool> ee_recompiler;
  bool fastmem = true;
  bool withhold_code_area = false;
  std::optional<bool> iop_recompiler;
  std::string window;
  std::string ui_script;
  // SECTION/KEY=VALUE texts written into the base settings layer.
  std::vector<std::string> settings;
  std::vector<std::string> printed_settings;
  std::string data_root;
  std::string cache_from;
  std::vector<std::string> games;
  bool help = false;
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

// Every option the command line takes, with its value ("" for a switch) and what it does: the
// parser knows the options by this table, and --help prints it.
struct OptionInfo
{
  const char* name;
  const char* value;
  const char* meaning;
};
constexpr OptionInfo kOptions[] = {
  {"--bios", "FILE", "the BIOS image to boot; its folder is the BIOS folder"},
  {"--iso", "FILE", "the disc image to boot"},
  {"--elf", "FILE", "a program placed as the disc's boot file once the BIOS idles (alone: boots it)"},
  {"--fields", "N", "runs N guest fields (default 1)"},
  {"--instructions", "N", "steps N EE instructions on the interpreter instead"},
  {"--pnach", "FILE", "adds a patch file to the booted game's patches"},
  {"--save-state-at", "N", "writes a save state into --save-state-file after N of the --instructions"},
  {"--save-state-file", "FILE", "the state file --save-state-at writes"},
  {"--state-compression", "TYPE:RATIO", "the save state's compression type and ratio"},
  {"--ram-dump", "FILE", "writes the EE's RAM as it stood when the state was saved"},
  {"--load-state", "FILE", "boots with the state file loaded"},
  {"--debug-boot", "", "boots for debugging and prints the debugger's temporary breakpoints"},
  {"--ee-cpu", "interpreter|recompiler", "the EE's execution provider"},
  {"--iop-cpu", "interpreter|recompiler", "the IOP's execution provider"},
  {"--fastmem", "on|off", "the EE recompiler's fast memory access (default on)"},
  {"--withhold-code-area", "", "makes the recompilers' code area unavailable"},
  {"--state-folder", "DIR", "the folder of the save-state slots"},
  {"--pine", "SLOT", "turns the PINE server on at that slot"},
  {"--run-until-eof", "", "runs fields until standard input closes"},
  {"--input-recording", "FILE:record|replay", "attaches an input recording in record or replay mode"},
  {"--achievements-server", "URL", "turns the achievements service on against that address"},
  {"--achievements-user", "NAME", "the achievements user (with the server and the token)"},
  {"--achievements-token", "TOKEN", "the achievements user's token (with the server and the user)"},
  {"--achievements-hardcore", "", "asks for the achievements' hardcore mode"},
  {"--gs-dump", "FILE", "plays a GS dump instead of a boot (with --snapshot and --fields)"},
  {"--snapshot", "FILE", "writes the picture the dump shows after its fields"},
  {"--window", "WxH", "shows the full-screen interface in a window of that size on $DISPLAY"},
  {"--ui-script", "FILE", "drives the window by a script"},
  {"--setting", "SECTION/KEY=VALUE", "writes a value into the settings (repeatable)"},
  {"--print-setting", "SECTION/KEY", "prints the setting when the window has closed (repeatable)"},
  {"--data-root", "DIR", "the window's data root (default: vemux-bootmachine in the user's data home)"},
  {"--cache-from", "DIR", "fills the window's new cache folder with a copy of DIR's files"},
  {"--game", "FILE", "scans a disc image or ELF file into the window's game list (repeatable)"},
  {"--help", "", "prints these options"},
};

void PrintUsage()
{
  std::fputs("usage: BootMachine --bios FILE [--iso FILE | --elf FILE] [OPTION]...\n"
             "       BootMachine --gs-dump FILE --snapshot FILE [--fields N]\n"
             "       BootMachine --window WxH [--bios FILE] [--iso FILE] [--elf FILE] [OPTION]...\n"
             "\noptions:\n",
             stdout);
  for (const OptionInfo& option : kOptions)
  {
    const std::string named = std::string(option.name) + (option.value[0] ? " " : "") + option.value;
    std::printf("  %-37s %s\n", named.c_str(), option.meaning);
  }
}

// One line naming what was wrong, and where the options are told.
int Refuse(const std::string& reason)
{
  std::fprintf(stderr, "BootMachine: %s\nRun 'BootMachine --help' for its options.\n", reason.c_str());
  return 2;
}

bool ParseCount(const char* text, uint64_t* value)
{
  char* end = nullptr;
  errno = 0;
  *value = std::strtoull(text, &end, 0);
  return errno == 0 && *text != '\0' && *text != '-' && *end == '\0';
}

bool IsOneOf(const char* value, const char* first, const char* second)
{
  return std::strcmp(value, first) == 0 || std::strcmp(value, second) == 0;
}

// SECTION/KEY=VALUE, the slash before the equals sign.
bool IsSettingAssignment(const char* value)
{
  const char* slash = std::strchr(value, '/');
  const char* equals = std::strchr(value, '=');
  return slash && equals && slash < equals;
}

bool IsOption(const std::string& arg)
{
  return std::any_of(std::begin(kOptions), std::end(kOptions), [&arg](const OptionInfo& option) {
    return arg == option.name;
  });
}

// Takes one option's value; the reason when the value is not one the option takes.
std::string ParseValue(const std::string& arg, const char* value, Options* options)
{
  const std::string got = std::string(", not '") + value + "'";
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
  else if (arg == "--state-compression")
  {
    char end = 0;
    if (std::sscanf(value, "%d:%d%c", &options->compression_type, &options->compression_ratio, &end) != 2)
      return "--state-compression wants TYPE:RATIO" + got;
  }
  else if (arg == "--load-state")
    options->load_state = value;
  else if (arg == "--gs-dump")
    options->gs_dump = value;
  else if (arg == "--snapshot")
    options->snapshot = value;
  else if (arg == "--save-state-at")
  {
    if (!ParseCount(value, &count) || count == 0)
      return "--save-state-at wants a count above 0" + got;
    options->save_state_at = count;
  }
  else if (arg == "--instructions")
  {
    if (!ParseCount(value, &count))
      return "--instructions wants a count" + got;
    options->instructions = count;
  }
  else if (arg == "--iop-cpu" || arg == "--ee-cpu")
  {
    if (!IsOneOf(value, "interpreter", "recompiler"))
      return arg + " wants interpreter or recompiler" + got;
    (arg == "--iop-cpu" ? options->iop_recompiler : options->ee_recompiler) = std::strcmp(value, "recompiler") == 0;
  }
  else if (arg == "--state-folder")
    options->state_folder = value;
  else if (arg == "--fastmem")
  {
    if (!IsOneOf(value, "on", "off"))
      return "--fastmem wants on or off" + got;
    options->fastmem = std::strcmp(value, "on") == 0;
  }
  else if (arg == "--window")
  {
    if (!ParseWindowSize(value, &options->window_options))
      return "--window wants WIDTHxHEIGHT, each from 1 to 16384 (such as 1280x720)" + got;
    options->window = value;
  }
  else if (arg == "--ui-script")
    options->ui_script = value;
  else if (arg == "--setting")
  {
    if (!IsSettingAssignment(value))
      return "--setting wants SECTION/KEY=VALUE" + got;
    options->settings.push_back(value);
  }
  else if (arg == "--print-setting")
  {
    if (!std::strchr(value, '/'))
      return "--print-setting wants SECTION/KEY" + got;
    options->printed_settings.push_back(value);
  }
  else if (arg == "--data-root")
    options->data_root = value;
  else if (arg == "--cache-from")
    options->cache_from = value;
  else if (arg == "--game")
    options->games.push_back(value);
  else if (arg == "--input-recording")
  {
    if (!ParseRecording(value, options))
      return "--input-recording wants FILE:record or FILE:replay" + got;
  }
  else if (arg == "--pine")
  {
    if (!ParseCount(value, &count) || count > 65535)
      return "--pine wants a slot from 0 to 65535" + got;
    options->pine_slot = static_cast<int>(count);
  }
  else if (arg == "--fields")
  {
    if (!ParseCount(value, &count) || count == 0 || count > 0xFFFFFFFF)
      return "--fields wants a count from 1 to 4294967295" + got;
    options->fields = static_cast<uint32_t>(count);
  }
  else
    ParseAchievementsOption(arg, value, &options->achievements);
  return {};
}

// The options that do not go together, or a run that lacks what it needs; empty when none.
std::string CombinationProblem(const Options& options)
{
  if (options.ee_recompiler.value_or(false) && (options.instructions != 0 || options.save_state_at != 0))
    return "--instructions and --save-state-at step the EE interpreter only, not --ee-cpu recompiler";
  if ((options.save_state_at == 0) != options.save_state_file.empty())
    return "--save-state-at and --save-state-file go together";
  if (options.save_state_at > options.instructions)
    return "--save-state-at " + std::to_string(options.save_state_at) + " lies beyond the --instructions run";
  if (!options.gs_dump.empty())
  {
    if (options.snapshot.empty())
      return "--gs-dump needs --snapshot FILE";
    if (!options.bios.empty() || !options.iso.empty() || !options.elf.empty() || options.instructions != 0 ||
        !options.load_state.empty())
      return "--gs-dump plays without --bios, --iso, --elf, --instructions, --load-state and --save-state-at";
    return {};
  }
  if (options.window.empty() && !options.ui_script.empty())
    return "--ui-script needs --window";
  if (options.bios.empty() && options.window.empty())
    return "nothing to run: give --bios FILE, --window WxH or --gs-dump FILE";
  if (!AchievementsOptionsComplete(options.achievements))
    return "--achievements-server, --achievements-user and --achievements-token go together";
  return {};
}

// False with the reason when the command line is refused. --help stops the reading.
bool ParseOptions(int argc, char** argv, Options* options, std::string* error)
{
  for (int i = 1; i < argc; ++i)
  {
    const std::string arg = argv[i];
    if (arg == "--help")
    {
      options->help = true;
      return true;
    }
    if (arg == "--debug-boot")
      options->debug_boot = true;
    else if (arg == "--run-until-eof")
      options->run_until_eof = true;
    else if (arg == "--withhold-code-area")
      options->withhold_code_area = true;
    else if (arg == "--achievements-hardcore")
      options->achievements.hardcore = true;
    else if (!IsOption(arg))
      *error = arg.compare(0, 1, "-") == 0 ? "unknown option '" + arg + "'" : "unexpected argument '" + arg + "'";
    else if (i + 1 >= argc || IsOption(argv[i + 1]))
      *error = arg + " needs a value";
    else
      *error = ParseValue(arg, argv[++i], options);
    if (!error->empty())
      return false;
  }
  *error = CombinationProblem(*options);
  return error->empty();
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

// The boot loaded the game's patches; the file joins them and the active patches are chosen again.
void AddGamePatches(const std::string& path, const std::string& text)
{
  const size_t before = Patch::s_game_patches.size();
  Patch::LoadGamePatchText(path, text);
  std::printf("Patch groups: %zu\n", Patch::s_game_patches.size() - before);
  Patch::UpdateActivePatches(false, false, false, false);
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

// The window mode draws with the built resources and font; its folders were set up by
// SetUpWindowFolders.
int RunWindow(Options& options)
{
  EmuFolders::Resources = VEMUX_BINARY_DIR "/vemux-gsrunner/resources";
  std::string font_error;
  std::vector<ImGuiManager::FontInfo> fonts = ImGuiManager::LoadUIFontList(&font_error);
  if (fonts.empty())
  {
    std::fprintf(stderr, "%s\n", font_error.c_str());
    return 1;
  }
  ImGuiManager::SetFonts(std::move(fonts));
  // The game list answers the VM manager's questions about its files (the serial and CRC a resume
  // state is found by).
  if (!options.games.empty())
    GameList::Initialize();
  std::string error;
  if (!ScanGamesIntoList(options.games, &error))
  {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }

  // An ELF alone boots at once. With --iso the disc boots at once, with --game the interface starts
  // the discs; either way the disc is identified and the ELF, its boot file, is placed as without a
  // window.
  const bool elf_is_boot_file = !options.iso.empty() || !options.games.empty();
  options.window_options.boot_path = !options.iso.empty() ? options.iso : elf_is_boot_file ? "" : options.elf;
  const std::string placed_elf = elf_is_boot_file ? options.elf : std::string();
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
  // A resumed state keeps the machine's TLB, not the placing's direct mapping of the user segment.
  if (!placed_elf.empty())
    options.window_options.on_state_loaded = MapUserMemoryDirectly;
  const int status = RunMachineWindow(options.window_options);
  for (const std::string& setting : options.printed_settings)
  {
    const size_t slash = setting.rfind('/');
    const std::string value = Host::Internal::BaseSettingsLayer()->ReadStringValue(
      setting.substr(0, slash).c_str(), setting.substr(slash + 1).c_str(), "");
    std::printf("Setting %s=%s\n", setting.c_str(), value.c_str());
  }
  return status;
}

std::string WindowDataRoot(const Options& options, std::string* error)
{
  return options.data_root.empty() ? DefaultDataRoot(error) : options.data_root;
}

// The window's settings file in its data root's settings folder; null, after a line saying why,
// when the folder cannot be made.
SettingsInterface* OpenWindowFileSettings(const Options& options)
{
  std::string error;
  const std::string root = WindowDataRoot(options, &error);
  if (root.empty())
  {
    std::fprintf(stderr, "BootMachine: %s\n", error.c_str());
    return nullptr;
  }
  const std::string folder = Path::Join(root, "inis");
  std::error_code code;
  std::filesystem::create_directories(folder, code);
  if (code)
  {
    std::fprintf(stderr, "BootMachine: cannot make %s: %s\n", folder.c_str(), code.message().c_str());
    return nullptr;
  }
  return &OpenWindowSettings(folder);
}

// Every folder of the window under its data root, but for the BIOS's and --state-folder's.
bool SetUpWindowFolders(const Options& options, SettingsInterface& base)
{
  std::string error;
  HostFolderChoices choices;
  choices.data_root = WindowDataRoot(options, &error);
  if (!options.bios.empty())
    choices.bios = Path::DirectoryPart(options.bios);
  choices.savestates = options.state_folder;
  choices.cache_from = options.cache_from;
  if (choices.data_root.empty() || !SetUpHostFolders(choices, base, &error))
  {
    std::fprintf(stderr, "BootMachine: %s\n", error.c_str());
    return false;
  }
  return true;
}

} // namespace

int main(int argc, char** argv)
{
  Options options;
  std::string refusal;
  if (!ParseOptions(argc, argv, &options, &refusal))
    return Refuse(refusal);
  if (options.help)
  {
    PrintUsage();
    return 0;
  }
  if (!options.ui_script.empty() && !ReadUiScript(options.ui_script, &options.window_options.script, &refusal))
    return Refuse(refusal);
  // Before any thread starts, so that every thread leaves the two signals to the watcher.
  if (!options.window.empty())
    HoldExitSignals();

  static MemorySettingsInterface run_settings;
  SettingsInterface* window_settings = options.window.empty() ? nullptr : OpenWindowFileSettings(options);
  if (!options.window.empty() && !window_settings)
    return 1;
  SettingsInterface& base = window_settings ? *window_settings : run_settings;
  Host::Internal::SetBaseSettingsLayer(&base);
  if (!options.bios.empty())
    base.SetStringValue("Filenames", "BIOS", std::string(Path::FileNamePart(options.bios)).c_str());
  base.SetBoolValue("Logging", "EnableSystemConsole", true);
  base.SetBoolValue("Logging", "EnableFileLogging", false);
  base.SetBoolValue("Logging", "EnableEEConsole", true);
  if (options.iop_recompiler || !window_settings)
    base.SetBoolValue("EmuCore/CPU/Recompiler", "EnableIOP", options.iop_recompiler.value_or(false));
  base.SetBoolValue("Logging", "EnableTimestamps", false);
  // Without a window the GS thread runs recording fakes, and vsyncs queue for it instead of
  // waiting; a window's GS presents each field, and the machine keeps in step with it.
  if (options.window.empty())
    base.SetIntValue("EmuCore/GS", "VsyncQueueSize", 1 << 30);
  if (options.ee_recompiler || !window_settings)
    base.SetBoolValue("EmuCore/CPU/Recompiler", "EnableEE", options.ee_recompiler.value_or(false));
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
  for (const std::string& setting : options.settings)
  {
    const size_t equals = setting.find('=');
    const size_t slash = setting.rfind('/', equals);
    base.SetStringValue(setting.substr(0, slash).c_str(), setting.substr(slash + 1, equals - slash - 1).c_str(),
                        setting.substr(equals + 1).c_str());
  }
  if (window_settings)
  {
    if (!SetUpWindowFolders(options, base))
      return 1;
    InstallWindowCredentials();
    PersistWindowSettings();
    // The settings may switch the service on from the start, as they may during the run.
    ConnectAchievementsToMachine();
  }
  else
  {
    EmuFolders::Bios = std::string(Path::DirectoryPart(options.bios));
    if (!options.data_root.empty())
    {
      EmuFolders::DataRoot = options.data_root;
      EmuFolders::InputProfiles = Path::Join(options.data_root, "inputprofiles");
    }
    if (!options.state_folder.empty())
      EmuFolders::Savestates = options.state_folder;
  }
  const AchievementsSession achievements(options.achievements, base);
  // Services that are on in the settings start now, as a settings change starts them.
  {
    const VemuxConfig defaults;
    VMManager::LoadSettings();
    VMManager::Internal::ApplyConfigChanges(defaults);
  }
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

  std::optional<std::string> pnach;
  if (!options.pnach.empty())
  {
    pnach = FileSystem::LoadFileText(options.pnach.c_str());
    if (!pnach)
    {
      std::fprintf(stderr, "cannot read %s\n", options.pnach.c_str());
      return 1;
    }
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

  if (pnach)
    AddGamePatches(options.pnach, *pnach);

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
