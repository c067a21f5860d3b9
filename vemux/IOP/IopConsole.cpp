#include "vemux/IOP/IopConsole.h"

#include "vemux/IOP/IopMemory.h"
#include "vemux/IOP/IopRegisters.h"

#include "common/ShiftJis.h"
#include "common/TraceChannels.h"

#include <fmt/format.h>

#include <string>

namespace {

constexpr uint32_t kA0 = 4;
constexpr uint32_t kA1 = 5;
constexpr uint32_t kA2 = 6;
constexpr uint32_t kT1 = 9;
constexpr uint32_t kStdout = 1;

// Lives for the whole process: a reset flushes but keeps the last line, so a line repeated across
// it still counts as a repeat.
struct BiosCapture
{
  std::string buffer;
  std::string last_line;
  uint32_t repeats = 0;
};

BiosCapture s_capture;

bool ChannelOn()
{
  return g_ConsoleChannels.iop_out.enabled;
}

void WriteRepeats()
{
  if (s_capture.repeats != 0 && ChannelOn())
    iopConsoleLog(fmt::format("[{} more]\n", s_capture.repeats));
  s_capture.repeats = 0;
}

// Appends the text of one BIOS call; false when the call is not a character output to stdout.
bool Collect(uint32_t vector, uint32_t number)
{
  const uint32_t* gpr = iopCpuRegs.gpr;
  const uint32_t key = (vector << 12) | number;
  switch (key)
  {
    case 0xA003:
    case 0xB035:
      if (gpr[kA0] != kStdout)
        return false;
      for (uint32_t i = 0; i < gpr[kA2]; i++)
        s_capture.buffer.push_back(static_cast<char>(iopReadMem8(gpr[kA1] + i)));
      return true;
    case 0xA009:
    case 0xB03B:
      if (gpr[kA1] != kStdout)
        return false;
      s_capture.buffer.push_back(static_cast<char>(gpr[kA0]));
      return true;
    case 0xA03C:
    case 0xB03D: s_capture.buffer.push_back(static_cast<char>(gpr[kA0])); return true;
    case 0xA03E:
    case 0xB03F:
      for (uint32_t address = gpr[kA0];; address++)
      {
        const char c = static_cast<char>(iopReadMem8(address));
        if (c == 0)
          break;
        s_capture.buffer.push_back(c);
      }
      s_capture.buffer.push_back('\n');
      return true;
    default: return false;
  }
}

} // namespace

void iopConsoleLog(std::string_view text)
{
  g_ConsoleChannels.iop_out.AppendText(text);
}

VEMUX_JIT_CALL void iopBiosConsoleCapture()
{
  const uint32_t vector = (iopCpuRegs.pc & 0x1FFFFFFF) >> 4;
  if (vector != 0xA && vector != 0xB)
    return;
  if (Collect(vector, iopCpuRegs.gpr[kT1] & 0xFF))
    iopBiosConsoleFlush(false);
}

void iopBiosConsoleFlush(bool force)
{
  std::string& buffer = s_capture.buffer;
  while (!buffer.empty())
  {
    const size_t end = buffer.find_first_of(std::string_view("\n\0", 2));
    size_t length;
    if (end == std::string::npos)
    {
      if (!force)
        return;
      length = buffer.size();
    }
    else
    {
      buffer[end] = '\n';
      // Empty lines are never written nor compared.
      if (end == 0)
      {
        buffer.erase(0, 1);
        continue;
      }
      length = end + 1;
    }
    const std::string line = buffer.substr(0, length);
    if (line == s_capture.last_line)
    {
      s_capture.repeats++;
    }
    else
    {
      WriteRepeats();
      s_capture.last_line = line;
      if (ChannelOn())
        iopConsoleLog(ShiftJisToUtf8(line.c_str()));
    }
    buffer.erase(0, length);
  }
  if (force)
    WriteRepeats();
}

void iopBiosConsoleReset()
{
  iopBiosConsoleFlush(true);
}
