// The virtual machine's life cycle: the boot request and its sequence, shutdown and reset, the
// disc's and the running executable's identity, and applying changed settings to a live machine.
// Everything runs on the CPU thread (the thread that booted), except the getters of the disc
// details, which any thread may call.
#pragma once

#include "vemux/VM/VMManager.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

class Error;
class SettingsInterface;
struct VemuxConfig;
enum class LimiterMode : uint8_t;

struct VMBootParameters
{
  // Disc image, ELF, GS dump or drive path; empty boots the BIOS alone.
  std::string source_path;
  // A host ELF to boot instead of the disc's own.
  std::string boot_elf_path;
  std::string state_file;
  std::optional<int32_t> state_slot;
  // 0 ISO image, 1 physical disc, 2 no disc.
  std::optional<uint8_t> disc_source;
  std::optional<bool> fast_boot;
  // Carried for the host; never read here.
  std::optional<bool> host_flag;
  std::optional<LimiterMode> limiter_mode;
  std::optional<bool> start_unlimited;
  bool leave_hardcore_mode = false;
};

enum class VMBootResult : int
{
  Started = 0,
  Failed = 1,
  // Hardcore mode would have to be left; nothing was kept.
  ConfirmationRequired = 2,
};

namespace VMManager {

VMBootResult Boot(const VMBootParameters& params, Error* error);
// Boots; a confirmation request goes to `confirm` with a title and a continuation that boots again
// with hardcore mode left and then calls `done`. Every other result goes to `done` at once.
void InitializeAsync(const VMBootParameters& params,
                     std::function<void(std::string title, std::function<void()> continuation)> confirm,
                     std::function<void(VMBootResult result, const Error& error)> done);
void Shutdown(bool save_resume_state);
// While running only asks for the reset, which the CPU thread completes; otherwise resets at once.
void ResetMachine();
// Refuses while a memory card is being written.
bool TryResetMachine();

// The CPU thread's loop for the machine this thread booted: runs guest code while running,
// completes a reset requested while running, installs the execution providers again after a
// change, and waits while paused. Returns once the machine is stopping or gone; the caller then
// shuts it down.
void RunCpuThread();
// The loop a host runs on its CPU thread: waits for posted work while no machine exists, runs the
// machine and the posted work while one does (work also runs at every guest vsync), and shuts the
// machine down when it is asked to stop. Returns after StopCpuThreadLoop, once the machine is
// gone, running what was posted before it closed.
void RunCpuThreadLoop();
// Any thread; the loop ends at its next turn.
void StopCpuThreadLoop();
// Asks the CPU-thread loop to shut the live machine down at its next turn, outside guest code,
// writing the game's resume state first when `save_resume_state` is set. Nothing without a live
// machine. Any thread.
void RequestShutdown(bool save_resume_state);

bool IsElfFileName(std::string_view path);
bool IsDiscImageFileName(std::string_view path);
void ClearExecutionCaches();
void CheckControllerBindings();
void PrecacheDisc();
std::string GetSaveStateFileName(const std::string& path, int32_t slot, bool backup);
// "<serial> (<CRC>).<slot>.kvs" in the save-state folder (".resume.kvs" for slot -1); empty
// without a serial.
std::string BuildSaveStateFileName(const std::string& serial, uint32_t crc, int32_t slot, bool backup);
// Formats `message` (with one "{}") with the path into the error; nothing when it is null.
void ReportPathError(Error* error, std::string_view message, std::string_view path);
void LoadSettings();

// The disc details, under the VM information lock.
std::string CurrentDiscPath();
std::string CurrentDiscSerial();
std::string CurrentDiscBootElf();
std::string CurrentTitle(bool prefer_english);
uint32_t CurrentDiscCRC();
std::string CurrentDiscVersion();
void UpdateDiscDetails(bool force);
void ClearDiscDetails();
// Swaps the disc of a running machine; on failure the old disc (or none) comes back.
bool ChangeDisc(uint8_t source_type, std::string path);
void UpdateElfInfo(std::string path);
void HandleElfChange(bool verbose_patches);
void NotifyGameChanged();
void ApplyCoreSettings();
void RefreshPatches(bool reload_files, bool reload_enabled_list, bool verbose, bool verbose_if_changed);
void UpdateRichPresence(bool restart_timer);

void ReapplySettings();
bool RefreshGameSettings();
std::string GameSettingsPath(std::string_view serial, uint32_t crc);
std::string InputProfilePath(std::string_view name);
std::string DiscOverrideForElf(const std::string& elf_path);
void RebindInput(bool force);

namespace Internal {

std::string& HostElfBootPath();
const std::string& CurrentElfPath();
uint32_t CurrentElfEntryPoint();
std::string GameSettingsSerial();
void EndFastBoot();
void OnElfLoading(const std::string& path);
void OnElfEntryReached();
void HandleGuestVsync();
void PollInputAndRecording();
void ApplyConfigChanges(const VemuxConfig& previous);
bool LoadGameSettingsLayers();
void LoadCoreSettings(SettingsInterface& si);
// The restrictions of hardcore mode and GS-dump playback, and the masking of the graphics fixes
// the options turn off, on the live configuration; the end of LoadCoreSettings.
void ApplyLiveRestrictions();
// Builds the unsafe-settings and performance lists and shows or withdraws their messages.
void WarnAboutUnsafeSettings();
// The BIOS phase's fixes before the executable's entry point, else the game database's.
void ApplyCurrentGameFixes();
void LoadInputBindings(SettingsInterface& si);
void UpdateEmuFolders();
// The name of the input profile the game settings chose; empty when none loaded.
const std::string& InputProfileName();

// Installs each unit's links into the units beside it, in order: the CDVD drive and the PS1 CD-ROM
// on the IOP bus, the VU units with the VIFs, the IPU and the DMA controller below them, the GS
// thread's links into the machine (unless the host installed its own), and the EE's and the VU
// units' save-state freezes.
void InstallMachineUnits();
// Installs the VM manager as what the EE's boot watch, vsync, loader hooks and reset reach, and
// the machine's IOP bus with DEV9 on it; the boot does it once the memory and the IOP are in.
void InstallMachineLinks();
// Installs the machine as what the CDVD drive reaches of it (the loaded BIOS among it); the boot
// does it before the drive loads its NVRAM, which lives beside the BIOS.
void InstallCdvdLinks();
// One turn of RunCpuThread; false once the machine is stopping or gone.
bool RunCpuThreadOnce();
// Installs the execution providers the configuration chooses (the dump replayer's while a GS dump
// plays).
void InstallProviders();

} // namespace Internal

} // namespace VMManager
