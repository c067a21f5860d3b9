#include "common/TraceChannels.h"

#include <fmt/format.h>

#include <cstdarg>

namespace {

constexpr LogLevel kChannelLevel = 3;
constexpr size_t kMaxLineBytes = 4096;

const TraceChannelInfo kConsoleInfo[] = {
  {"ELF", "E&LF", "Dumps detailed information for PS2 executables (ELFs)."},
  {"EErecPerf", "EErec &Performance", "Logs manual protection, split blocks, and other things that might impact performance."},
  {"PGIFout", "&PGIF Console", "Shows output from pgif the emulated ps1 gpu"},
  {"EEout", "EE C&onsole", "Shows the game developer's logging text (EE processor)."},
  {"IOPout", "&IOP Console", "Shows the game developer's logging text (IOP processor)."},
  {"DECI2", "DECI&2 Console", "Shows DECI2 debugging logs (EE processor)."},
  {"Input Recording", "Input Recording Console", "Shows recording related logs and information."},
  {"Controller Info", "Controller Info", "Shows detailed controller input values for port 1, every frame."},
};

const TraceChannelInfo kTraceInfo[] = {
  {"SIF", "SIF (EE <-> IOP)", ""},

  {"Bios", "Bios", "SYSCALL and DECI2 activity."},
  {"Memory", "Memory", "Direct memory accesses to unknown or unmapped EE memory space."},
  {"GIFtags", "GIFtags", "All GIFtag parse activity; path index, tag type, etc."},
  {"VIFcodes", "VIFcodes", "All VIFcode processing; command, tag style, interrupts."},
  {"MSKPATH3", "MSKPATH3", "All processing involved in Path3 Masking."},
  {"R5900", "R5900 Core", "Disasm of executing core instructions (excluding COPs and CACHE)."},
  {"COP0", "COP0", "Disasm of COP0 instructions (MMU, cpu and dma status, etc)."},
  {"FPU", "COP1/FPU", "Disasm of the EE's floating point unit (FPU) only."},
  {"VUmacro", "COP2/VUmacro", "Disasm of the EE's VU0macro co-processor instructions."},
  {"Cache", "Cache", "Execution of EE cache instructions."},
  {"HwRegs", "Hardware Regs", "All known hardware register accesses (very slow!); not including sub filter options below."},
  {"UnknownRegs", "Unknown Regs", "Logs only unknown, unmapped, or unimplemented register accesses."},
  {"DmaRegs", "DMA Regs", "Logs only DMA-related registers."},
  {"IPU", "IPU", "IPU activity: hardware registers, decoding operations, DMA status, etc."},
  {"DmaCtrl", "DMA Controller", "Actual data transfer logs, bus right arbitration, stalls, etc."},
  {"Counters", "Counters", "Tracks all EE counters events and some counter register activity."},
  {"MFIFO", "Scratchpad MFIFO", "Scratchpad's MFIFO activity."},
  {"VIF", "VIF", "Dumps various VIF and VIFcode processing data."},
  {"GIF", "GIF", "Dumps various GIF and GIFtag parsing data."},

  {"Bios", "Bios", "SYSCALL and IRX activity."},
  {"Memorycards", "Memorycards", "Memorycard reads, writes, erases, terminators, and other processing."},
  {"Pad", "Pad", "Gamepad activity on the SIO."},
  {"R3000A", "R3000A Core", "Disasm of executing core instructions (excluding COPs and CACHE)."},
  {"COP2/GPU", "COP2", "Disasm of the IOP's GPU co-processor instructions."},
  {"Memory", "Memory", "Direct memory accesses to unknown or unmapped IOP memory space."},
  {"HwRegs", "Hardware Regs", "All known hardware register accesses, not including the sub-filters below."},
  {"UnknownRegs", "Unknown Regs", "Logs only unknown, unmapped, or unimplemented register accesses."},
  {"DmaRegs", "DMA Regs", "Logs only DMA-related registers."},
  {"DmaCtrl", "DMA Controller", "Actual DMA event processing and data transfer logs."},
  {"Counters", "Counters", "Tracks all IOP counters events and some counter register activity."},
  {"CDVD", "CDVD", "Detailed logging of CDVD hardware."},
  {"MDEC", "MDEC", "Detailed logging of the Motion (FMV) Decoder hardware unit."},
};

constexpr TraceChannel Trace(int index)
{
  return TraceChannel{&kTraceInfo[index], 7, false};
}

constexpr BufferedConsoleChannel Buffered(int index, LogColor colour)
{
  return BufferedConsoleChannel{{&kConsoleInfo[index], colour, false}, {}};
}

void WritePrefixedV(const TraceChannel& channel, LogColor color, const char* format, va_list ap)
{
  if (Logger::HighestSinkLevel() < kChannelLevel)
    return;
  const std::string prefixed = fmt::format("{:<8}: {}", channel.info->short_name, format);
  // The prefix is one of the fixed short names above, none of which holds a '%'.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  Logger::WriteFormattedV(kChannelLevel, color, prefixed.c_str(), ap);
#pragma GCC diagnostic pop
}

} // namespace

// clang before 15 cannot construct the standard library's std::string at compile time; there the
// channels are initialised with the other globals when the program starts.
#if defined(__clang__) && __clang_major__ < 15
ConsoleChannels g_ConsoleChannels = {
#else
constinit ConsoleChannels g_ConsoleChannels = {
#endif
  {&kConsoleInfo[0], 7, false},
  {&kConsoleInfo[1], 7, false},
  {&kConsoleInfo[2], 7, false},
  Buffered(3, 8),
  Buffered(4, 9),
  Buffered(5, 8),
  Buffered(6, 15),
  Buffered(7, 3),
};

constinit TraceChannels g_TraceChannels = {
  Trace(0),
  {Trace(1), Trace(2), Trace(3), Trace(4), Trace(5), Trace(6), Trace(7), Trace(8), Trace(9), Trace(10),
   Trace(11), Trace(12), Trace(13), Trace(14), Trace(15), Trace(16), Trace(17), Trace(18), Trace(19)},
  {Trace(20), Trace(21), Trace(22), Trace(23), Trace(24), Trace(25), Trace(26), Trace(27), Trace(28),
   Trace(29), Trace(30), Trace(31), Trace(32)},
};

bool TraceChannel::Print(const char* format, ...) const
{
  va_list ap;
  va_start(ap, format);
  WritePrefixedV(*this, colour, format, ap);
  va_end(ap);
  return false;
}

bool TraceChannel::PrintColored(LogColor color, const char* format, ...) const
{
  va_list ap;
  va_start(ap, format);
  WritePrefixedV(*this, color, format, ap);
  va_end(ap);
  return false;
}

void BufferedConsoleChannel::AppendText(std::string_view text)
{
  for (const char c : text)
  {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\n')
    {
      Logger::WriteText(kChannelLevel, colour, line_buffer);
      line_buffer.clear();
    }
    else if (byte >= 0x20)
    {
      line_buffer.push_back(c);
      if (line_buffer.size() == kMaxLineBytes)
      {
        Logger::WriteText(kChannelLevel, colour, line_buffer);
        line_buffer.clear();
      }
    }
  }
}
