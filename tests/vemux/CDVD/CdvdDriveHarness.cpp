#include "CdvdDriveHarness.h"

#include "vemux/CDVD/CdvdDrive.h"
#include "vemux/CDVD/CdvdIopLinks.h"
#include "vemux/CDVD/CdvdSource.h"
#include "vemux/CDVD/CdvdState.h"
#include "vemux/IOP/IopEvents.h"
#include "vemux/IOP/IopHwRegisters.h"
#include "vemux/IOP/IopMemory.h"
#include "vemux/IOP/IopRegisters.h"
#include "vemux/State/SaveStateFreezes.h"

#include <algorithm>

namespace {

constexpr uint32_t kCdvdPage = 0x1F402000;
constexpr uint32_t kDma3 = 0x1F8010B0;
constexpr uint32_t kDpcr = 0x1F8010F0;
constexpr uint32_t kDmaDestination = 0x10000;

} // namespace

void CdvdDriveTest::SetUp()
{
  IopTest::SetUp();
  Cdvd::SetLinks(&links);
  cdvdInstall();
  // Channel 3 enabled.
  iopWriteMem32(kDpcr, iopReadMem32(kDpcr) | (1u << 15));
}

void CdvdDriveTest::TearDown()
{
  cdvdSelectSource(CdvdSourceType::NoDisc);
  Cdvd::SetLinks(nullptr);
  ResetSaveStateFreezes();
  for (int id : {kIopEventCdvdCommand, kIopEventCdvdRead, kIopEventCdvdSectorReady})
    iopEventHandlers[id] = [] {};
  IopTest::TearDown();
}

bool CdvdDriveTest::Insert(const std::string& path)
{
  if (path.empty())
  {
    cdvdSelectSource(CdvdSourceType::NoDisc);
  }
  else
  {
    cdvdSelectSource(CdvdSourceType::Iso);
    cdvdSetSourcePath(CdvdSourceType::Iso, path);
  }
  if (!cdvdOpenSource(nullptr))
    return false;
  Settle();
  return true;
}

void CdvdDriveTest::Settle()
{
  cdvdReset();
  for (int second = 0; second < 5; second++)
    cdvdTrayTick();
}

uint8_t CdvdDriveTest::Reg(uint8_t reg)
{
  return iopReadMem8(kCdvdPage + reg);
}

void CdvdDriveTest::SetReg(uint8_t reg, uint8_t value)
{
  iopWriteMem8(kCdvdPage + reg, value);
}

void CdvdDriveTest::Params(const std::vector<uint8_t>& bytes)
{
  for (uint8_t b : bytes)
    SetReg(0x05, b);
}

bool CdvdDriveTest::RunUntilIrq(uint64_t limit)
{
  const uint64_t start = iopCpuRegs.cycle;
  while (!(cdvdState.irqFlags & kCdvdIrqCommandDone))
  {
    if (iopCpuRegs.cycle - start > limit)
      return false;
    // On to the next due event; the event test dispatches it.
    uint64_t next = UINT64_MAX;
    for (int id = 0; id < kIopEventCount; id++)
    {
      if (iopCpuRegs.pendingEvents & (1u << id))
        next = std::min(next, iopCpuRegs.eventStart[id] + static_cast<uint64_t>(iopCpuRegs.eventDelay[id]));
    }
    if (next == UINT64_MAX)
      return false;
    iopCpuRegs.cycle = std::max(iopCpuRegs.cycle, next);
    iopRunEventTest();
  }
  return true;
}

DriveRead CdvdDriveTest::Command(uint8_t code, const std::vector<uint8_t>& params)
{
  Params(params);
  const uint64_t start = iopCpuRegs.cycle;
  SetReg(0x04, code);
  DriveRead result;
  result.interrupted = RunUntilIrq();
  result.cycles = iopCpuRegs.cycle - start;
  result.error = Reg(0x06);
  SetReg(0x08, kCdvdIrqCommandDone);
  return result;
}

std::vector<uint8_t> CdvdDriveTest::SCommand(uint8_t code, const std::vector<uint8_t>& params)
{
  for (uint8_t b : params)
    SetReg(0x17, b);
  SetReg(0x16, code);
  std::vector<uint8_t> result;
  while (!(Reg(0x17) & 0x40))
    result.push_back(Reg(0x18));
  return result;
}

void CdvdDriveTest::StartChannel(uint32_t madr, uint32_t blockBytes, uint32_t count)
{
  iopWriteMem32(kDma3, madr);
  iopWriteMem32(kDma3 + 4, (count << 16) | (blockBytes / 4));
  iopWriteMem32(kDma3 + 8, 0x41000200);
}

std::vector<uint8_t> CdvdDriveTest::ReadParams(uint32_t lsn, uint32_t count, uint8_t mode, uint8_t spindle,
                                               uint8_t retries)
{
  return {static_cast<uint8_t>(lsn), static_cast<uint8_t>(lsn >> 8), static_cast<uint8_t>(lsn >> 16),
          static_cast<uint8_t>(lsn >> 24), static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8),
          static_cast<uint8_t>(count >> 16), static_cast<uint8_t>(count >> 24), retries, spindle, mode};
}

DriveRead CdvdDriveTest::Read(uint8_t code, uint32_t lsn, uint32_t count, uint8_t mode, uint32_t blockBytes,
                              uint8_t spindle)
{
  std::fill(iopMemBase + kDmaDestination, iopMemBase + kDmaDestination + size_t{count} * blockBytes, 0xEE);
  StartChannel(kDmaDestination, blockBytes, count);
  DriveRead result = Command(code, ReadParams(lsn, count, mode, spindle));
  const uint32_t delivered = iopReadMem32(kDma3) - kDmaDestination;
  result.bytes.assign(iopMemBase + kDmaDestination, iopMemBase + kDmaDestination + delivered);
  return result;
}
