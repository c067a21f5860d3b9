// Records the VM life cycle's calls outside itself, in order, and fails the ones a test names.
// Installed while it lives.
#pragma once

#include "vemux/VM/VMLifecycle.h"
#include "vemux/VM/VMLifecycleLinks.h"

#include "common/Error.h"

#include <functional>
#include <set>
#include <string>
#include <vector>

class FakeLifecycleLinks : public VMLifecycleLinks
{
public:
  FakeLifecycleLinks() { VMManager::Internal::SetLifecycleLinks(this); }
  ~FakeLifecycleLinks() override { VMManager::Internal::SetLifecycleLinks(nullptr); }

  // Records the call; false when the test made it fail.
  bool Note(std::string call)
  {
    const bool ok = fail.count(call) == 0;
    calls.push_back(std::move(call));
    return ok;
  }
  // The calls from the first `name` on (all of them when it never came).
  std::vector<std::string> CallsFrom(const std::string& name) const
  {
    for (size_t i = 0; i < calls.size(); ++i)
    {
      if (calls[i] == name)
        return {calls.begin() + static_cast<std::ptrdiff_t>(i), calls.end()};
    }
    return calls;
  }
  size_t Count(const std::string& name) const
  {
    size_t n = 0;
    for (const std::string& call : calls)
      n += call == name;
    return n;
  }

  bool IsGSThreadOpen() override { return gs_open; }
  bool StartGSThread() override
  {
    gs_open = Note("StartGSThread");
    return gs_open;
  }
  void CloseGSThread() override
  {
    Note("CloseGSThread");
    gs_open = false;
  }
  void WaitGS(bool) override {}
  void QueueGSReset() override { Note("QueueGSReset"); }
  void GSGameChanged() override { Note("GSGameChanged"); }
  void GSApplySettings() override { Note("GSApplySettings"); }
  void GSSetVSyncMode(GSVSyncMode, bool) override { Note("GSSetVSyncMode"); }
  void UpdateVSyncRate() override { Note("UpdateVSyncRate"); }

  bool LoadGSDump(const std::string& path, Error* error) override
  {
    if (!Note("LoadGSDump"))
    {
      Error::ReportText(error, "Failed to open or read '" + path + "': bad dump");
      return false;
    }
    dump_loaded = true;
    return true;
  }
  bool IsDumpLoaded() override { return dump_loaded; }
  void UnloadGSDump() override
  {
    Note("UnloadGSDump");
    dump_loaded = false;
  }
  std::string DumpSerial() override { return "SLES-99999"; }
  uint32_t DumpCRC() override { return 0x12345678; }

  void ResetMicroVU0() override { Note("ResetMicroVU0"); }
  void ResetVuUnits() override { Note("ResetVuUnits"); }
  void ResetVifDynarec(int vif) override { Note("ResetVifDynarec " + std::to_string(vif)); }

  bool Spu2Initialize() override { return Note("Spu2Initialize"); }
  void Spu2DestroyOutputStream() override { Note("Spu2DestroyOutputStream"); }
  void Spu2ApplySettings(const VemuxConfig&) override { Note("Spu2ApplySettings"); }
  bool PadInitialize() override { return Note("PadInitialize"); }
  void PadDestroyAll() override { Note("PadDestroyAll"); }
  bool Sio2Initialize() override { return Note("Sio2Initialize"); }
  void Sio2Shutdown() override { Note("Sio2Shutdown"); }
  bool Sio0Initialize() override { return Note("Sio0Initialize"); }
  void Sio0Shutdown() override { Note("Sio0Shutdown"); }
  // DEV9 sits on the machine's IOP bus, so the calls that succeed reach the real device too.
  int32_t Dev9Init() override
  {
    const bool ok = Note("Dev9Init");
    dev9_inits += ok;
    return ok ? VMLifecycleLinks::Dev9Init() : -1;
  }
  int32_t Dev9Open() override { return Note("Dev9Open") ? VMLifecycleLinks::Dev9Open() : -1; }
  void Dev9Close() override
  {
    Note("Dev9Close");
    VMLifecycleLinks::Dev9Close();
  }
  void Dev9Shutdown() override
  {
    Note("Dev9Shutdown");
    dev9_inits--;
    VMLifecycleLinks::Dev9Shutdown();
  }
  void Dev9ApplySettings(const VemuxConfig&) override { Note("Dev9ApplySettings"); }
  bool UsbOpenHost() override { return Note("UsbOpenHost"); }
  void UsbCloseHost() override { Note("UsbCloseHost"); }
  void UsbApplySettings(const VemuxConfig&) override { Note("UsbApplySettings"); }
  bool FireWireOpen() override { return Note("FireWireOpen"); }
  void FireWireClose() override { Note("FireWireClose"); }

  void CloseMemoryCardFiles() override { Note("CloseMemoryCardFiles"); }
  void ReopenMemoryCards(const std::string& filter) override { Note("ReopenMemoryCards " + filter); }
  bool IsMemoryCardBusy() override { return memcard_busy; }
  void AutoEjectMemoryCard(uint32_t port, uint32_t slot) override
  {
    Note("AutoEjectMemoryCard " + std::to_string(port) + " " + std::to_string(slot));
  }
  void LoadNvram() override { Note("LoadNvram"); }
  void SaveNvram() override { Note("SaveNvram"); }
  void OpenTray() override { Note("OpenTray"); }
  void SetHostRoot(const std::string& path) override { Note("SetHostRoot " + path); }
  void ClearHostRoot() override { Note("ClearHostRoot"); }
  void UpdateActivePatches(bool, bool, bool, bool) override { Note("UpdateActivePatches"); }
  void ReloadPatches(const std::string&, uint32_t, bool, bool, bool, bool) override { Note("ReloadPatches"); }

  bool LoadStateFile(const std::string& path, Error* error) override
  {
    if (!Note("LoadStateFile"))
    {
      Error::ReportText(error, "Failed to load save state '" + path + "'");
      return false;
    }
    return true;
  }
  void SaveResumeState(const std::string& serial, uint32_t) override
  {
    Note("SaveResumeState " + serial);
    if (on_save_resume_state)
      on_save_resume_state();
  }

  void LeaveHardcoreMode() override
  {
    Note("LeaveHardcoreMode");
    hardcore = false;
  }
  bool ResetHardcoreMode(bool) override { return false; }
  bool InHardcoreMode() override { return hardcore; }
  void NotifyGameChange(uint32_t disc_crc, uint32_t crc) override
  {
    Note("NotifyGameChange " + std::to_string(disc_crc) + " " + std::to_string(crc));
  }
  bool ConfirmSystemReset() override { return Note("ConfirmSystemReset"); }
  void AchievementsApplySettings(const VemuxConfig&) override { Note("AchievementsApplySettings"); }
  void FullscreenGameChanged(const std::string&, const std::string& serial, const std::string& title, uint32_t,
                             uint32_t) override
  {
    Note("FullscreenGameChanged " + serial + "|" + title);
  }
  void OnVMStarted() override { Note("OnVMStarted"); }
  void OnVMDestroyed() override { Note("OnVMDestroyed"); }
  void AccumulatePlayTime(const std::string& serial, int64_t, uint64_t seconds) override
  {
    Note("AccumulatePlayTime " + serial + " " + std::to_string(seconds));
  }
  bool SerialAndCRCForPath(const std::string&, std::string* serial, uint32_t* crc) override
  {
    if (game_list_serial.empty())
      return false;
    *serial = game_list_serial;
    *crc = 0xABCD;
    return true;
  }
  void RebuildBindings(SettingsInterface&, SettingsInterface&, bool pad_profile, bool hotkey_profile) override
  {
    Note(std::string("RebuildBindings ") + (pad_profile ? "1" : "0") + (hotkey_profile ? "1" : "0"));
  }
  // The warning lists have their own tests; here they would add messages to every settings load.
  void WarnAboutUnsafeSettings() override {}

  std::vector<std::string> calls;
  std::set<std::string> fail;
  bool gs_open = false;
  bool dump_loaded = false;
  bool hardcore = false;
  bool memcard_busy = false;
  int dev9_inits = 0;
  std::string game_list_serial;
  // Runs inside SaveResumeState, after it is recorded.
  std::function<void()> on_save_resume_state;
};
