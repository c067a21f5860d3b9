#pragma once

#include "common/Logger.h"

#include <cstddef>
#include <string>
#include <string_view>

// The constant description of a trace or console channel.
struct TraceChannelInfo
{
  std::string short_name; // identifier and prefix of every line the channel writes
  std::string display_name; // '&' stands before the accelerator letter
  std::string description;
};

// A named channel through which the emulated machine reports, written at information level in
// the channel's colour. Callers test `enabled` themselves and format nothing while it is off;
// the writing calls never look at it.
struct TraceChannel
{
  const TraceChannelInfo* info;
  LogColor colour;
  bool enabled;

  // One line: the short name padded to 8 characters, ": ", then the formatted text. Both
  // return false.
  bool Print(const char* format, ...) const __attribute__((format(printf, 2, 3)));
  bool PrintColored(LogColor color, const char* format, ...) const __attribute__((format(printf, 3, 4)));
};

// A console channel that gathers text until a line is complete.
struct BufferedConsoleChannel : TraceChannel
{
  // Writes every completed line; control bytes other than line feeds are dropped, and a run of
  // 4096 bytes without a line feed is written as a line of its own. The rest waits for the next
  // call.
  void AppendText(std::string_view text);

  std::string line_buffer;
};

struct ConsoleChannels
{
  TraceChannel elf;
  TraceChannel ee_rec_perf;
  TraceChannel pgif_out;
  BufferedConsoleChannel ee_out;
  BufferedConsoleChannel iop_out;
  BufferedConsoleChannel deci2;
  BufferedConsoleChannel input_recording;
  BufferedConsoleChannel controller_info;
};

struct TraceChannels
{
  TraceChannel sif;
  struct EE
  {
    TraceChannel bios, memory, giftags, vifcodes, mskpath3, r5900, cop0, fpu, vumacro, cache, hw_regs,
      unknown_regs, dma_regs, ipu, dma_ctrl, counters, mfifo, vif, gif;
  } ee;
  struct IOP
  {
    TraceChannel bios, memorycards, pad, r3000a, cop2, memory, hw_regs, unknown_regs, dma_regs, dma_ctrl,
      counters, cdvd, mdec;
  } iop;
};

extern ConsoleChannels g_ConsoleChannels;
extern TraceChannels g_TraceChannels;
