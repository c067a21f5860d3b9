#pragma once

#include "gs/Renderers/Common/FakeMTGSLinks.h"

#include "vemux/EE/EeFrameLinks.h"
#include "vemux/EE/EeGsPrivileged.h"
#include "vemux/EE/EeHwRegisters.h"
#include "vemux/EE/EeIopLinks.h"
#include "vemux/EE/EeUnitLinks.h"
#include "vemux/GS/Renderers/Common/MTGS.h"

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

// An IOP whose processor runs one IOP cycle per eight EE cycles and has an event every
// `event_interval` IOP cycles, recording the EE side's calls. Installed while it lives.
class FakeIop : public EeIopLinks
{
public:
  explicit FakeIop(std::vector<std::string>* log_to = nullptr) : log(log_to) { Ee::SetIopLinks(this); }
  ~FakeIop() override { Ee::SetIopLinks(nullptr); }

  bool RunRequested() override { return run_requested; }
  void SetRunRequested(bool requested) override { run_requested = requested; }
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
  uint64_t Cycle() override { return cycle; }
  void SetCycle(uint64_t value) override { cycle = value; }
  uint64_t NextEventCycle() override { return next_event; }
  uint32_t ClockRate() override { return clock; }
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

  static std::string Hex(uint64_t value)
  {
    char text[24];
    snprintf(text, sizeof(text), "%llx", static_cast<unsigned long long>(value));
    return text;
  }
  static std::string Quad(const u128& value) { return Hex(value.u64[1]) + ":" + Hex(value.u64[0]); }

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
