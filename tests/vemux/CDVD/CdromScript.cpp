#include "CdromScript.h"

#include "common/Error.h"
#include "vemux/CDVD/CdromState.h"
#include "vemux/CDVD/CdvdIopLinks.h"
#include "vemux/EE/EeMemory.h"
#include "vemux/EE/EeScheduler.h"
#include "vemux/IOP/IopEvents.h"
#include "vemux/IOP/IopHwRegisters.h"
#include "vemux/IOP/IopMemory.h"
#include "vemux/IOP/IopRegisters.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <vector>

namespace {

constexpr uint32_t kCdromBase = 0x1F801800;
constexpr uint32_t kDmaBuffer = 0x10000;
constexpr int kMaxEventSteps = 100000;

void Select(uint8_t index)
{
  iopWriteMem8(kCdromBase, index);
}

uint8_t Register(uint32_t index)
{
  return iopReadMem8(kCdromBase + index);
}

void SetRegister(uint32_t index, uint8_t value)
{
  iopWriteMem8(kCdromBase + index, value);
}

// Runs the controller's events until a response waits; the cycles that took, or -1 when none
// came.
int64_t RunUntilInterrupt()
{
  const uint64_t start = iopCpuRegs.cycle;
  for (int step = 0; step < kMaxEventSteps; step++)
  {
    Select(1);
    if (Register(3) != 0)
      return static_cast<int64_t>(iopCpuRegs.cycle - start);
    uint64_t next = UINT64_MAX;
    for (const IopEventId id : {kIopEventCdromInterrupt, kIopEventCdromRead})
    {
      if (iopCpuRegs.pendingEvents & (1u << id))
        next = std::min<uint64_t>(next, iopCpuRegs.eventStart[id] + iopCpuRegs.eventDelay[id]);
    }
    if (next == UINT64_MAX)
      return -1;
    iopCpuRegs.cycle = std::max(next, iopCpuRegs.cycle);
    iopCpuRegs.nextEventCycle = iopCpuRegs.cycle;
    iopRunEventTest();
  }
  return -1;
}

// Prints the waiting response and acknowledges it.
std::string TakeResponse(const std::string& name)
{
  const int64_t cycles = RunUntilInterrupt();
  if (cycles < 0)
    return fmt::format("{}: no response\n", name);
  Select(1);
  const uint8_t code = Register(3) & 0x1F;
  // Selecting index 0 would drop the response: it is read under index 1.
  std::vector<uint8_t> bytes;
  while ((Register(0) & 0x20) && bytes.size() < 16)
    bytes.push_back(Register(1));
  SetRegister(3, 7);
  iopHwWrite32(IopHw::IStat, iopHwRead32(IopHw::IStat) & ~4u);
  return fmt::format("{}: int {} after {}: {}\n", name, code, cycles, CdromHex(bytes.data(), bytes.size()));
}

int CommandCode(const std::string& name)
{
  for (int code = 0; code < 0x20; code++)
  {
    if (cdromCommandNames[code] && name == cdromCommandNames[code])
      return code;
  }
  return -1;
}

std::string Command(const std::string& name, std::istringstream& args)
{
  const int code = CommandCode(name);
  if (code < 0)
    return fmt::format("error: unknown step '{}'\n", name);
  Select(0);
  std::string param;
  while (args >> param)
    SetRegister(2, static_cast<uint8_t>(std::stoul(param, nullptr, 16)));
  SetRegister(1, static_cast<uint8_t>(code));
  return TakeResponse(name);
}

std::string Dma(uint32_t words)
{
  Select(0);
  SetRegister(3, 0x80);
  std::memset(iopMemBase + kDmaBuffer, 0, words * 4);
  iopWriteMem32(0x1F8010B0, kDmaBuffer);
  iopWriteMem32(0x1F8010B4, 0x00010000 | words);
  iopWriteMem32(0x1F8010B8, 0x11000000);
  return fmt::format("dma {}: {}\n", words * 4, CdromHex(iopMemBase + kDmaBuffer, words * 4));
}

std::string Data(uint32_t count)
{
  Select(0);
  SetRegister(3, 0x80);
  std::vector<uint8_t> bytes(count);
  for (uint8_t& b : bytes)
    b = Register(2);
  return fmt::format("data {}: {}\n", count, CdromHex(bytes.data(), bytes.size()));
}

} // namespace

std::string CdromHex(const uint8_t* bytes, size_t count)
{
  std::string text;
  for (size_t i = 0; i < count; i++)
    text += fmt::format("{}{:02X}", i ? " " : "", bytes[i]);
  return text;
}

void CdromScriptSetUp()
{
  Error error;
  if (!iopReserveMemory(&error))
    throw std::runtime_error(error.description);
  eeEventTestActive = false;
  eeSetExtendedRam(false);
  iopResetMemory();
  cdvdInstall();
  cdromInstall();
  iopResetCpu();
  iopClockRate = kIopPs1ClockHz;
  cdromReset();
  cdromSetReadSpeed(1);
  iopCpuRegs.cop0[IopCop0::Status] = 0;
  // DMA channel 3 enabled, its interrupt enabled under the master enable.
  iopHwWrite32(0x10F0, 0x00008000);
  iopHwWrite32(0x10F4, 0x00880000);
}

std::string RunCdromScript(const std::string& script)
{
  std::string out;
  std::istringstream lines(script);
  std::string line;
  while (std::getline(lines, line))
  {
    std::istringstream words(line);
    std::string step;
    if (!(words >> step) || step[0] == '#')
      continue;
    std::string result;
    try
    {
      if (step == "wait")
        result = TakeResponse("wait");
      else if (step == "dma" || step == "data")
      {
        uint32_t count = 0;
        if (!(words >> count) || count == 0 || count > 0x10000)
          result = fmt::format("error: '{}' needs a count\n", line);
        else
          result = step == "dma" ? Dma(count) : Data(count);
      }
      else
        result = Command(step, words);
    }
    catch (const std::exception&)
    {
      result = fmt::format("error: bad parameter in '{}'\n", line);
    }
    out += result;
    if (result.starts_with("error:"))
      break;
  }
  return out;
}
