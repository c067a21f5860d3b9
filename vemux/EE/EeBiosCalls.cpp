#include "vemux/EE/EeBiosCalls.h"

#include "vemux/EE/EeBootLinks.h"
#include "vemux/EE/EeDeci2.h"
#include "vemux/EE/EeGsPrivileged.h"
#include "vemux/EE/EeGuestBytes.h"
#include "vemux/EE/EeGuestPrintf.h"
#include "vemux/EE/EeLinks.h"
#include "vemux/EE/EeMemory.h"
#include "vemux/EE/EeRegisters.h"
#include "vemux/EE/EeVideoTiming.h"
#include "vemux/EE/Vtlb.h"
#include "vemux/EE/VtlbAccess.h"

#include "common/Logger.h"
#include "common/TraceChannels.h"

#include <algorithm>

int32_t eeThreadListAddress = 0;
bool breakAtElfEntry = false;
uint32_t osdConfigParam = 0;
uint8_t osdConfigParam2[4] = {};
bool biosIsSmallImage = false;

namespace {

struct VideoMode
{
  uint8_t request;
  uint32_t mode;
  const char* text;
};

constexpr VideoMode kVideoModes[] = {
  {0, 2, "NTSC 640x448 @ 59.940 (59.82)"},   {2, 2, "NTSC 640x448 @ 59.940 (59.82)"},
  {1, 3, "PAL  640x512 @ 50.000 (49.76)"},   {3, 3, "PAL  640x512 @ 50.000 (49.76)"},
  {26, 4, "VESA 640x480 @ 59.940"},          {27, 4, "VESA 640x480 @ 72.809"},
  {28, 4, "VESA 640x480 @ 75.000"},          {29, 4, "VESA 640x480 @ 85.008"},
  {42, 4, "VESA 800x600 @ 56.250"},          {43, 4, "VESA 800x600 @ 60.317"},
  {44, 4, "VESA 800x600 @ 72.188"},          {45, 4, "VESA 800x600 @ 75.000"},
  {46, 4, "VESA 800x600 @ 85.061"},          {59, 4, "VESA 1024x768 @ 60.004"},
  {60, 4, "VESA 1024x768 @ 70.069"},         {61, 4, "VESA 1024x768 @ 75.029"},
  {62, 4, "VESA 1024x768 @ 84.997"},         {74, 4, "VESA 1280x1024 @ 63.981"},
  {75, 4, "VESA 1280x1024 @ 79.976"},        {80, 5, "SDTV   720x480 @ 59.94"},
  {81, 8, "HDTV 1920x1080 @ 60.00"},         {82, 7, "HDTV  1280x720 @ ??.???"},
  {83, 6, "SDTV   768x576 @ ??.???"},        {84, 9, "HDTV 1920x1080 @ ??.???"},
  {114, 10, "DVD NTSC 640x448 @ ??.???"},    {130, 10, "DVD NTSC 640x448 @ ??.???"},
  {115, 11, "DVD PAL 720x480 @ ??.???"},     {131, 11, "DVD PAL 720x480 @ ??.???"},
};

uint32_t Argument(int index)
{
  return eeCpuRegs.gpr[4 + index].u32[0];
}

void SetCrtc()
{
  gsCrtcInterlaced = Argument(0) & 1;
  const uint8_t request = static_cast<uint8_t>(Argument(1));
  uint32_t mode = 1;
  const char* text = "";
  const auto found = std::find_if(std::begin(kVideoModes), std::end(kVideoModes),
                                  [request](const VideoMode& m) { return m.request == request; });
  if (found != std::end(kVideoModes))
  {
    mode = found->mode;
    text = found->text;
  }
  else
  {
    LogDetailError("Mode %x is not supported. Report me upstream", request);
  }
  gsSetVideoMode(mode);
  LogVerboseWarning("Set GS CRTC configuration. %s %s (%s)", text, gsCrtcInterlaced ? "Interlaced" : "Progressive",
                    (Argument(2) & 1) ? "FRAME" : "FIELD");
}

// The BIOS keeps its thread list at an offset that an instruction after a known pattern names.
void FindThreadList()
{
  for (uint32_t address = 0x80000000; address <= 0x80004FFC; address += 4)
  {
    if (vtlbPeek32(address, nullptr) == 0xAC420000 && vtlbPeek32(address + 4, nullptr) == 0 &&
        vtlbPeek32(address + 8, nullptr) == 0)
    {
      eeThreadListAddress = static_cast<int32_t>(0x8000FFF8 + (vtlbPeek32(address + 24, nullptr) & 0xFFFF));
      LogVerbose("BIOS: Successfully found the instruction pattern. Assuming the thread list is here: %0x",
                 eeThreadListAddress);
      return;
    }
  }
  eeThreadListAddress = -1;
  LogWarning("BIOS Warning: Unable to get a thread list offset. The debugger thread and stack frame views will not "
             "be functional.");
}

void GetOsdConfigParam()
{
  if (biosIsSmallImage || osdConfigParamSettled)
    return;
  Ee::BootLinks().ReadOsdSettingsFromNvm();
  vtlbPoke32(Argument(0), &osdConfigParam);
  // The BIOS then runs call 74 with the value written.
  uint32_t& v1 = eeCpuRegs.gpr[3].u32[0];
  if (static_cast<int32_t>(v1) < 0)
    v1 = static_cast<uint32_t>(-74);
  else
    v1 = (v1 & ~0xFFu) | 74;
  osdConfigParamSettled = true;
}

void SetOsdConfigParam2()
{
  if (osdConfigParam2Settled)
    return;
  Ee::BootLinks().ReadOsdSettingsFromNvm();
  const uint32_t count = Argument(1);
  const uint32_t offset = Argument(2);
  if (offset == 0 && count > 3)
    osdConfigParam2Settled = true;
  if (offset < 4 && count > 0)
    eePeekBytes(Argument(0), osdConfigParam2 + offset, std::min(count, 4 - offset));
}

// Answered here without the BIOS.
void GetOsdConfigParam2()
{
  Ee::BootLinks().ReadOsdSettingsFromNvm();
  const uint32_t count = Argument(1);
  const uint32_t offset = Argument(2);
  if (static_cast<uint64_t>(count) + offset > 2)
    LogWarning("Warning: GetOsdConfigParam2 Reading extended language/version configs, may be incorrect!");
  const uint32_t address = Argument(0);
  for (uint32_t i = 0; i < count; ++i)
  {
    const uint64_t index = static_cast<uint64_t>(offset) + i;
    const uint8_t byte = index < 4 ? osdConfigParam2[index] : 0;
    if (eePokeBytes(address + i, &byte, 1) == 0)
      break;
  }
}

void PrintToConsole()
{
  BufferedConsoleChannel& channel = g_ConsoleChannels.ee_out;
  if (Argument(0) == 0 || !channel.enabled)
    return;
  const uint32_t values[kGuestPrintValues] = {Argument(1), Argument(2), Argument(3), eeCpuRegs.gpr[8].u32[0],
                                              eeCpuRegs.gpr[9].u32[0], eeCpuRegs.gpr[10].u32[0],
                                              eeCpuRegs.gpr[11].u32[0]};
  channel.AppendText(eeFormatGuestText(Argument(0), values));
}

} // namespace

bool eeSystemCall(uint32_t number)
{
  switch (number)
  {
    case 2: SetCrtc(); break;
    case 7:
      if (breakAtElfEntry)
      {
        Ee::Links().AddTemporaryBreakpoint(Argument(0));
        breakAtElfEntry = false;
      }
      break;
    case 13:
      LogVerboseWarning("A tlb refill handler is set. New handler %x",
                        static_cast<uint32_t>(reinterpret_cast<uintptr_t>(vtlbPhysicalToHost(Argument(1)))));
      break;
    case 34:
    case 41:
      if (eeThreadListAddress == 0)
        FindThreadList();
      break;
    case 60:
      if (eeUsesExtendedRam() && Argument(1) == 0xFFFFFFFF)
        eeCpuRegs.gpr[5].u32[0] = eeRamSize - Argument(2);
      break;
    case 74: osdConfigParamSettled = true; break;
    case 75: GetOsdConfigParam(); break;
    case 110: SetOsdConfigParam2(); break;
    case 111:
      if (biosIsSmallImage || osdConfigParam2Settled)
        break;
      GetOsdConfigParam2();
      return true;
    case 117: PrintToConsole(); break;
    case 124: deci2Call(Argument(0), Argument(1)); break;
    case 127:
      if (!eeUsesExtendedRam())
        break;
      eeCpuRegs.gpr[2].u32[0] = eeRamSize;
      return true;
    default: break;
  }
  return false;
}
