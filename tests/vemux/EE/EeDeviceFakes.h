#pragma once

#include "gs/Renderers/Common/FakeMTGSLinks.h"

#include "vemux/EE/EeBootLinks.h"
#include "vemux/EE/EeDeviceLinks.h"
#include "vemux/EE/EeFrameLinks.h"
#include "vemux/EE/EeGsPrivileged.h"
#include "vemux/EE/EeHwRegisters.h"
#include "vemux/EE/EeIopLinks.h"
#include "vemux/EE/EeUnitLinks.h"
#include "vemux/GS/Renderers/Common/MTGS.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

// An IOP whose processor runs one IOP cycle per eight EE cycles and has an event every
// `event_interval` IOP cycles, recording the EE side's calls. Installed while it lives.
class FakeIop : public EeIopLinks
{
public:
  explicit FakeIop(std::vector<std::string>* log_to = nullptr)
    : EeIopLinks({&run_requested, &cycle, &next_event, &clock}), log(log_to)
  {
    Ee::SetIopLinks(this);
  }
  ~FakeIop() override { Ee::SetIopLinks(nullptr); }

  int32_t ExecuteBlock(int32_t credit) override
  {
    executions++;
    if (credit <= 0)
      return credit;
    cycle += static_cast<uint32_t>(credit / 8);
    return credit % 8;
  }
  // An interval of 0 leaves the next event where a test put it.
  void RunEventTest() override
  {
    while (event_interval != 0 && cycle >= next_event)
      next_event += event_interval;
  }
  void SetCycle(uint64_t value) override { cycle = value; }
  void SetClockRate(uint32_t hz) override
  {
    Note("SetClockRate " + std::to_string(hz));
    clock = hz;
  }
  int32_t SliceRemaining() override { return slice; }
  void EndSlice() override
  {
    break_counter += slice;
    slice = 0;
  }
  void ResetCpu() override
  {
    Note("ResetCpu");
    cycle = 0;
  }
  void RaiseIrq(uint32_t line) override { Note("RaiseIrq " + std::to_string(line)); }
  uint32_t HwRegister(uint32_t address) override { return hw[address]; }
  void SetHwRegister(uint32_t address, uint32_t value) override
  {
    Note("SetHwRegister " + std::to_string(address) + " " + std::to_string(value));
    hw[address] = value;
  }
  void CountersOnVBlankStart() override
  {
    vblank_starts++;
    Note("VBlankStart");
  }
  void CountersOnVBlankEnd() override
  {
    vblank_ends++;
    Note("VBlankEnd");
  }
  void CountersOnHBlankStart() override { hblank_starts++; }
  void CountersOnHBlankEnd() override { hblank_ends++; }
  uint32_t PgifRead32(uint32_t address) override { return 0x9000000 | (address & 0xFFFF); }
  void PgifWrite32(uint32_t address, uint32_t value) override
  {
    Note("PgifWrite32 " + std::to_string(address) + " " + std::to_string(value));
  }
  u128 PgifRead128(uint32_t address) override { return u128::From64(address, 0x128); }
  void PgifWrite128(uint32_t address, const u128& value) override
  {
    Note("PgifWrite128 " + std::to_string(address) + " " + std::to_string(value.u64[0]));
  }
  void ResetSpu2(bool ps1_mode) override { Note(ps1_mode ? "ResetSpu2 ps1" : "ResetSpu2"); }
  void SetCdromSectorPeriod() override { Note("SetCdromSectorPeriod"); }
  void ResetUsbHost() override { Note("ResetUsbHost"); }

  void Note(std::string call)
  {
    if (log)
      log->push_back(std::move(call));
  }

  std::vector<std::string>* log;
  bool run_requested = false;
  uint64_t cycle = 0;
  uint64_t next_event = 1000;
  uint64_t event_interval = 1000;
  uint32_t clock = 36864000;
  int32_t slice = 0;
  int32_t break_counter = 0;
  int executions = 0;
  int vblank_starts = 0;
  int vblank_ends = 0;
  int hblank_starts = 0;
  int hblank_ends = 0;
  std::map<uint32_t, uint32_t> hw;
};

// On-chip units with scripted register answers and FIFOs, recording what reaches them.
class FakeUnits : public EeUnitLinks
{
public:
  explicit FakeUnits(std::vector<std::string>* log_to = nullptr) : log(log_to) { Ee::SetUnitLinks(this); }
  ~FakeUnits() override { Ee::SetUnitLinks(nullptr); }

  uint32_t DmacRegisterRead(uint32_t address) override { return 0xD0000000 | (address & 0xFFFF); }
  bool DmacRegisterWrite(uint32_t address, uint32_t* value) override
  {
    Note("DmacWrite " + Hex(address) + " " + Hex(*value));
    *value ^= dmac_write_xor;
    return dmac_write_stores;
  }
  uint32_t Vif0RegisterRead(uint32_t address) override { return 0xF0000000 | (address & 0xFFFF); }
  bool Vif0RegisterWrite(uint32_t address, uint32_t value) override
  {
    Note("Vif0Write " + Hex(address) + " " + Hex(value));
    return true;
  }
  uint32_t Vif1RegisterRead(uint32_t address) override { return 0xF1000000 | (address & 0xFFFF); }
  bool Vif1RegisterWrite(uint32_t address, uint32_t value) override
  {
    Note("Vif1Write " + Hex(address) + " " + Hex(value));
    return false;
  }
  u128 Vif1FifoRead() override { return NextQuadword(vif1_fifo); }
  void Vif0FifoWrite(const u128& value) override { Note("Vif0Fifo " + Quad(value)); }
  void Vif1FifoWrite(const u128& value) override { Note("Vif1Fifo " + Quad(value)); }
  void GifFifoWrite(const u128& value) override { Note("GifFifo " + Quad(value)); }
  bool GifFifoHasData() override { return gif_fifo_has_data; }
  void Sif2ReadWord() override
  {
    uint32_t word = 0;
    if (!sif2_words.empty())
    {
      word = sif2_words.front();
      sif2_words.pop_front();
    }
    eeHwRegister32(EeReg::Sif2Word) = word;
  }
  void ResumeGifPaths() override { Note("ResumeGifPaths"); }
  uint32_t IpuRegisterRead(uint32_t address) override { return 0x1B000000 | (address & 0xFFFF); }
  uint64_t IpuRegisterRead64(uint32_t address) override { return 0x1B64000000000000ull | (address & 0xFFFF); }
  bool IpuRegisterWrite(uint32_t address, uint32_t value) override
  {
    Note("IpuWrite " + Hex(address) + " " + Hex(value));
    return ipu_write_stores;
  }
  bool IpuRegisterWrite64(uint32_t address, uint64_t value) override
  {
    Note("IpuWrite64 " + Hex(address) + " " + Hex(value));
    return ipu_write_stores;
  }
  u128 IpuOutFifoRead() override { return NextQuadword(ipu_out_fifo); }
  void IpuInFifoWrite(const u128& value) override { Note("IpuInFifo " + Quad(value)); }
  void ResetSif() override { Note("ResetSif"); }
  void ResetIpu() override { Note("ResetIpu"); }
  void ResetVif0() override { Note("ResetVif0"); }
  void ResetVif1() override { Note("ResetVif1"); }
  void ResetGifFifo() override { Note("ResetGifFifo"); }
  void RunVuUnits() override { vu_runs++; }
  void DiscardVuMicroCode(uint32_t unit, uint32_t offset, uint32_t size) override
  {
    Note("DiscardVu" + std::to_string(unit) + " " + Hex(offset) + " " + std::to_string(size));
  }
  void WaitVu1ThreadIdle() override { Note("WaitVu1ThreadIdle"); }
  void QueueVu1MicroWrite(uint32_t offset, const void* data, uint32_t size) override
  {
    Note("QueueVu1Micro " + Hex(offset) + " " + Bytes(data, size));
  }
  void QueueVu1DataWrite(uint32_t offset, const void* data, uint32_t size) override
  {
    Note("QueueVu1Data " + Hex(offset) + " " + Bytes(data, size));
  }
  void ResetVuRegisterFiles() override { Note("ResetVuRegisterFiles"); }
  void ExecuteCop2() override { Note("ExecuteCop2"); }
  void LoadQuadwordCop2() override { Note("LQC2"); }
  void StoreQuadwordCop2() override { Note("SQC2"); }

  static std::string Hex(uint64_t value)
  {
    char text[24];
    snprintf(text, sizeof(text), "%llx", static_cast<unsigned long long>(value));
    return text;
  }
  static std::string Quad(const u128& value) { return Hex(value.u64[1]) + ":" + Hex(value.u64[0]); }
  static std::string Bytes(const void* data, uint32_t size)
  {
    std::string text;
    for (uint32_t i = 0; i < size; ++i)
      text += Hex(static_cast<const uint8_t*>(data)[i]) + (i + 1 < size ? "." : "");
    return text;
  }

  void Note(std::string call)
  {
    if (log)
      log->push_back(std::move(call));
  }

  static u128 NextQuadword(std::deque<u128>& fifo)
  {
    if (fifo.empty())
      return u128::From64(0);
    const u128 value = fifo.front();
    fifo.pop_front();
    return value;
  }

  std::vector<std::string>* log;
  uint32_t dmac_write_xor = 0;
  bool dmac_write_stores = true;
  bool ipu_write_stores = true;
  bool gif_fifo_has_data = false;
  int vu_runs = 0;
  std::deque<u128> vif1_fifo;
  std::deque<u128> ipu_out_fifo;
  std::deque<uint32_t> sif2_words;
};

// The units behind the EE memory map's device windows, recording every access with the address
// they receive; reads answer a value made from the address.
class FakeDevices : public EeDeviceLinks
{
public:
  explicit FakeDevices(std::vector<std::string>* log_to = nullptr) : log(log_to) { Ee::SetDeviceLinks(this); }
  ~FakeDevices() override { Ee::SetDeviceLinks(nullptr); }

  uint8_t IopRead8(uint32_t address) override { return static_cast<uint8_t>(Read("IopRead8", address)); }
  uint16_t IopRead16(uint32_t address) override { return static_cast<uint16_t>(Read("IopRead16", address)); }
  uint32_t IopRead32(uint32_t address) override { return Read("IopRead32", address); }
  void IopWrite8(uint32_t address, uint8_t value) override { Write("IopWrite8", address, value); }
  void IopWrite16(uint32_t address, uint16_t value) override { Write("IopWrite16", address, value); }
  void IopWrite32(uint32_t address, uint32_t value) override { Write("IopWrite32", address, value); }
  uint8_t* IopHardwareMemory() override { return iop_hardware; }
  uint32_t IopHardwarePageRead(uint32_t page, uint32_t address, uint32_t width) override
  {
    return Read("IopPage" + std::to_string(page) + "Read" + std::to_string(width), address);
  }
  void IopHardwarePageWrite(uint32_t page, uint32_t address, uint32_t width, uint32_t value) override
  {
    Write("IopPage" + std::to_string(page) + "Write" + std::to_string(width), address, value);
  }
  uint16_t Spu2Read(uint32_t address) override { return static_cast<uint16_t>(Read("Spu2Read", address)); }
  void Spu2Write(uint32_t address, uint16_t value) override { Write("Spu2Write", address, value); }
  uint8_t CdvdRead(uint8_t key) override { return static_cast<uint8_t>(Read("CdvdRead", key)); }
  void CdvdWrite(uint8_t key, uint8_t value) override { Write("CdvdWrite", key, value); }
  uint32_t Dev9Read(uint32_t address, uint32_t width) override
  {
    return Read("Dev9Read" + std::to_string(width), address);
  }
  void Dev9Write(uint32_t address, uint32_t width, uint32_t value) override
  {
    Write("Dev9Write" + std::to_string(width), address, value);
  }
  void ResetIopMemory() override { Note("ResetIopMemory"); }

  // What a read at `address` answers.
  static uint32_t Answer(uint32_t address) { return 0xA5000000u ^ (address * 0x9E3779B9u); }

  uint32_t Read(const std::string& what, uint32_t address)
  {
    Note(what + " " + FakeUnits::Hex(address));
    return Answer(address);
  }
  void Write(const std::string& what, uint32_t address, uint32_t value)
  {
    Note(what + " " + FakeUnits::Hex(address) + " " + FakeUnits::Hex(value));
  }
  void Note(std::string call)
  {
    if (log)
      log->push_back(std::move(call));
  }

  std::vector<std::string>* log;
  alignas(16) uint8_t iop_hardware[0x10000] = {};
};

// The VM manager's boot state and BIOS, recording the hooks; the entry point counts as reached
// unless a test says otherwise.
class FakeBoot : public EeBootLinks
{
public:
  explicit FakeBoot(std::vector<std::string>* log_to = nullptr) : log(log_to) { Ee::SetBootLinks(this); }
  ~FakeBoot() override { Ee::SetBootLinks(nullptr); }

  bool ReachedElfEntryPoint() override { return entry_reached; }
  uint32_t CurrentElfEntryPoint() override { return entry; }
  void OnElfEntryReached() override
  {
    Note("OnElfEntryReached");
    entry_reached = reach_on_entry;
  }
  void EeloadHook() override { Note("EeloadHook"); }
  void EeloadHook2() override { Note("EeloadHook2"); }
  void LoadBiosIntoRom() override { Note("LoadBiosIntoRom"); }
  void ReadOsdSettingsFromNvm() override { Note("ReadOsdSettingsFromNvm"); }
  void ApplyDynamicPatches(uint32_t address) override
  {
    if (dynamic_patches)
      dynamic_patches(address);
  }

  void Note(std::string call)
  {
    if (log)
      log->push_back(std::move(call));
  }

  std::vector<std::string>* log;
  bool entry_reached = true;
  bool reach_on_entry = true;
  uint32_t entry = 0xFFFFFFFF;
  // What the recompiler's request for a block's dynamic patches does.
  std::function<void(uint32_t address)> dynamic_patches;
};

// The per-field work around the vertical blank start, recorded; `on_vsync` runs in the VM
// manager's housekeeping.
class FakeFrame : public EeFrameLinks
{
public:
  explicit FakeFrame(std::vector<std::string>* log_to = nullptr) : log(log_to) { Ee::SetFrameLinks(this); }
  ~FakeFrame() override { Ee::SetFrameLinks(nullptr); }

  void HandleGuestVsync() override
  {
    vsyncs++;
    Note("HandleGuestVsync");
    if (on_vsync)
      on_vsync();
  }
  void PollInputAndRecording() override { Note("PollInputAndRecording"); }
  void TickMemoryCards() override { Note("TickMemoryCards"); }

  void Note(std::string call)
  {
    if (log)
      log->push_back(std::move(call));
  }

  std::vector<std::string>* log;
  int vsyncs = 0;
  void (*on_vsync)() = nullptr;
};

// The GS thread queue's links with the EE side's registers as the block it copies at each vsync.
// Installed while it lives; the GS thread runs only between StartGSThread and the end.
class EeGSThreadLinks : public FakeMTGSLinks
{
public:
  EeGSThreadLinks() { MTGS::SetLinks(this); }
  ~EeGSThreadLinks() override
  {
    MTGS::CloseGSThread();
    // Whatever was queued without a thread to run it goes with the hardware reset.
    MTGS::QueueGSReset(true);
    MTGS::SetLinks(nullptr);
  }
  GSPrivilegedRegs& EERegisters() override { return eeGsPrivRegs; }

  bool StartGSThread() { return MTGS::StartThread(); }
  // Waits until the GS thread has run everything queued, then answers the vsyncs it received.
  size_t VsyncsReceived()
  {
    MTGS::WaitGS(false, false, false);
    return Inspect([](FakeMTGSLinks& l) { return l.vsyncs.size(); });
  }
};
