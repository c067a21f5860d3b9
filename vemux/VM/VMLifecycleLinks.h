// What booting, running, resetting and shutting down a machine reach outside the VM manager and the
// landed machine pieces: the GS thread, the GS dump replayer, the sound, pads, serial ports, memory
// cards, USB, DEV9, the VU units and VIF unpackers, the recompilers, the CDVD drive's NVRAM and
// tray, the IOP's host file system, patch application, the symbol importer, save-state files,
// achievements, the full-screen UI, the game list, the PINE server and the input manager. Where a
// unit runs in this build the default calls it (GS thread, GS dump replayer, FireWire, the CDVD
// drive, the sound unit, DEV9, the IOP's host file system, the hotkey bindings and the turbo hold);
// for units built later it answers as a unit that opens, closes and refuses nothing. The game
// list's questions go to the hooks it registers (GameListHooks.h). Tests install their own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class Error;
class SettingsInterface;
struct EeCpuProvider;
struct IopCpuProvider;
struct VemuxConfig;
enum class GSVSyncMode : uint8_t;

class VMLifecycleLinks
{
public:
  virtual ~VMLifecycleLinks();

  // The GS thread.
  virtual bool IsGSThreadOpen();
  virtual bool StartGSThread();
  virtual void CloseGSThread();
  virtual void WaitGS(bool sync_registers);
  virtual void QueueGSReset();
  virtual void GSGameChanged();
  virtual void GSApplySettings();
  virtual void GSSetVSyncMode(GSVSyncMode mode, bool allow_present_throttle);
  virtual void GSPresentCurrentFrame();
  virtual void UpdateVSyncRate();

  // GS dump playback: loading installs the replayer's own EE provider.
  virtual bool LoadGSDump(const std::string& path, Error* error);
  virtual bool IsDumpLoaded();
  virtual void UnloadGSDump();
  virtual std::string DumpSerial();
  virtual uint32_t DumpCRC();
  virtual const EeCpuProvider* DumpEeProvider();

  // The execution providers not built here: null means the interpreter serves instead.
  virtual const EeCpuProvider* EeRecompiler();
  virtual const IopCpuProvider* IopRecompiler();
  // VU0 and VU1 (interpreter or microVU as chosen), microVU 0 for the EE recompiler, the VIF
  // unpackers, and the VU1 thread.
  virtual void SelectVuProviders(bool vu0_recompiler, bool vu1_recompiler);
  virtual void ResetMicroVU0();
  virtual void ResetVuUnits();
  virtual void ResetVifDynarec(int vif);
  virtual void WaitVU1ThreadIdle();
  virtual void ResetVU1ThreadQueue();

  // Devices in the boot's order; the init and open calls answer success.
  virtual bool Spu2Initialize();
  virtual void Spu2DestroyOutputStream();
  virtual void Spu2ApplySettings(const VemuxConfig& previous);
  virtual bool PadInitialize();
  virtual void PadDestroyAll();
  virtual void PadApplySettings(SettingsInterface& si);
  virtual void PadTickMacroButtons();
  virtual bool Sio2Initialize();
  virtual void Sio2Shutdown();
  virtual bool Sio0Initialize();
  virtual void Sio0Shutdown();
  // DEV9: 0 is success; the default is the machine's DEV9.
  virtual int32_t Dev9Init();
  virtual int32_t Dev9Open();
  virtual void Dev9Close();
  virtual void Dev9Shutdown();
  virtual void Dev9ApplySettings(const VemuxConfig& previous);
  virtual bool UsbOpenHost();
  virtual void UsbCloseHost();
  virtual void UsbApplySettings(const VemuxConfig& previous);
  virtual bool FireWireOpen();
  virtual void FireWireClose();

  // Memory cards.
  virtual void CloseMemoryCardFiles();
  virtual void ReopenMemoryCards(const std::string& filter);
  virtual void ClearMemoryCardBusy();
  virtual bool IsMemoryCardBusy();
  virtual void AutoEjectMemoryCard(uint32_t port, uint32_t slot);
  virtual void CancelMemoryCardReinsertion();

  // The CDVD drive's NVRAM and tray, and the IOP's "host:" file system.
  virtual void LoadNvram();
  virtual void SaveNvram();
  virtual void OpenTray();
  virtual void SetHostRoot(const std::string& path);
  virtual void ClearHostRoot();
  virtual void CloseHostHandles();

  // Patch application.
  virtual void ReloadPatches(const std::string& serial, uint32_t crc, bool reload_files, bool reload_enabled_list,
                             bool verbose, bool verbose_if_changed);
  virtual bool ReloadPatchAffectingOptions();
  virtual void UpdateActivePatches(bool reload, bool verbose, bool verbose_if_changed, bool apply_new);
  virtual void ApplyBootPatches();
  virtual void ApplyContinuousPatches();
  virtual void UnloadPatches();

  // The EE symbol importer: a newly loaded program, and its entry point reached (which stops
  // nothing: a worker waiting for the entry goes on).
  virtual void HandleNewElf(const std::vector<uint8_t>& data, const std::string& path);
  virtual void SignalSymbolImportEntryReached();

  // Save-state files; loading fails with its reason.
  virtual bool LoadStateFile(const std::string& path, Error* error);
  virtual void SaveResumeState(const std::string& serial, uint32_t crc);

  // Achievements.
  virtual void LeaveHardcoreMode();
  // True when the mode changed.
  virtual bool ResetHardcoreMode(bool booting);
  virtual bool InHardcoreMode();
  virtual void NotifyGameChange(uint32_t disc_crc, uint32_t crc);
  virtual bool ConfirmSystemReset();
  virtual void ResetAchievementsRuntime();
  virtual void AchievementsFrameUpdate();
  virtual void AchievementsApplySettings(const VemuxConfig& previous);

  // The full-screen UI, the game list and the PINE server.
  virtual void FullscreenGameChanged(const std::string& path, const std::string& serial, const std::string& title,
                                     uint32_t disc_crc, uint32_t crc);
  virtual void OnVMStarted();
  virtual void OnVMDestroyed();
  virtual void CheckForConfigChanges(const VemuxConfig& previous);
  virtual void AccumulatePlayTime(const std::string& serial, int64_t now, uint64_t seconds);
  virtual std::string CustomTitle(const std::string& path);
  virtual bool SerialAndCRCForPath(const std::string& path, std::string* serial, uint32_t* crc);
  virtual void UpdatePine(bool enabled, int32_t slot);

  // Input.
  virtual void ClearHoldTurbo();
  virtual void RecreateInputSources(SettingsInterface& si);
  virtual void RebuildBindings(SettingsInterface& pad_source, SettingsInterface& hotkey_source, bool pad_profile,
                               bool hotkey_profile);
  virtual void PollInputSources();
  virtual void PumpMessages();

  // The settings of special modes and the current game's fixes onto the live configuration.
  virtual void WarnAboutUnsafeSettings();
  virtual void ApplyCurrentGameFixes();
};

namespace VMManager::Internal {

// Null restores the default links.
void SetLifecycleLinks(VMLifecycleLinks* links);
VMLifecycleLinks& LifecycleLinks();

} // namespace VMManager::Internal
