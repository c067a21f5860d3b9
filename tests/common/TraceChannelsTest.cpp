#include "common/TraceChannels.h"

#include "common/OutputCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

namespace {

// What `fn` writes to the console at information level, timestamps off.
std::string Console(const std::function<void()>& fn)
{
  Logger::SetConsoleSinkLevel(3);
  Logger::EnableTimestamps(false);
  const std::string out = CaptureOutput(fn).out;
  Logger::EnableTimestamps(true);
  Logger::SetConsoleSinkLevel(0);
  return out;
}

// The console form of lines written directly through the logger, as the reference.
std::string Lines(LogColor colour, std::initializer_list<std::string> lines)
{
  return Console([&] {
    for (const std::string& line : lines)
      Logger::WriteText(3, colour, line);
  });
}

} // namespace

TEST(TraceChannels, RecordsStartOffWithTheirColours)
{
  struct Case { const TraceChannel* channel; const char* short_name; const char* display_name; LogColor colour; };
  const Case cases[] = {
    {&g_ConsoleChannels.elf, "ELF", "E&LF", 7},
    {&g_ConsoleChannels.ee_rec_perf, "EErecPerf", "EErec &Performance", 7},
    {&g_ConsoleChannels.pgif_out, "PGIFout", "&PGIF Console", 7},
    {&g_ConsoleChannels.ee_out, "EEout", "EE C&onsole", 8},
    {&g_ConsoleChannels.iop_out, "IOPout", "&IOP Console", 9},
    {&g_ConsoleChannels.deci2, "DECI2", "DECI&2 Console", 8},
    {&g_ConsoleChannels.input_recording, "Input Recording", "Input Recording Console", 15},
    {&g_ConsoleChannels.controller_info, "Controller Info", "Controller Info", 3},
    {&g_TraceChannels.sif, "SIF", "SIF (EE <-> IOP)", 7},
    {&g_TraceChannels.ee.bios, "Bios", "Bios", 7},
    {&g_TraceChannels.ee.gif, "GIF", "GIF", 7},
    {&g_TraceChannels.iop.bios, "Bios", "Bios", 7},
    {&g_TraceChannels.iop.cop2, "COP2/GPU", "COP2", 7},
    {&g_TraceChannels.iop.mdec, "MDEC", "MDEC", 7},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.short_name);
    EXPECT_EQ(c.channel->info->short_name, c.short_name);
    EXPECT_EQ(c.channel->info->display_name, c.display_name);
    EXPECT_EQ(c.channel->colour, c.colour);
    EXPECT_FALSE(c.channel->enabled);
  }
  EXPECT_EQ(g_TraceChannels.sif.info->description, "");
  EXPECT_EQ(g_TraceChannels.iop.bios.info->description, "SYSCALL and IRX activity.");

  // 33 trace channels, every one with a description record of its own.
  static_assert(sizeof(TraceChannels) == 33 * sizeof(TraceChannel));
  const auto* trace = reinterpret_cast<const TraceChannel*>(&g_TraceChannels);
  std::set<const TraceChannelInfo*> records;
  for (int i = 0; i < 33; i++)
    records.insert(trace[i].info);
  EXPECT_EQ(records.size(), 33u);
}

TEST(TraceChannels, PrintPrefixesThePaddedShortName)
{
  struct Case { const TraceChannel* channel; std::string line; };
  const Case cases[] = {
    {&g_ConsoleChannels.elf, "ELF     : entry 0x1f"},
    {&g_ConsoleChannels.pgif_out, "PGIFout : entry 0x1f"},
    {&g_ConsoleChannels.ee_rec_perf, "EErecPerf: entry 0x1f"},
    {&g_ConsoleChannels.input_recording, "Input Recording: entry 0x1f"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.line);
    bool result = true;
    // The flag is off: Print writes regardless.
    EXPECT_EQ(Console([&] { result = c.channel->Print("entry 0x%x", 0x1Fu); }), Lines(c.channel->colour, {c.line}));
    EXPECT_FALSE(result);
  }
  EXPECT_EQ(Console([] { g_ConsoleChannels.elf.PrintColored(12, "%s=%d", "a", 5); }), Lines(12, {"ELF     : a=5"}));
  EXPECT_EQ(Console([] { g_ConsoleChannels.elf.Print("100%% done"); }), Lines(7, {"ELF     : 100% done"}));
}

TEST(TraceChannels, ConsoleChannelWritesCompleteLines)
{
  BufferedConsoleChannel& channel = g_ConsoleChannels.ee_out;
  EXPECT_EQ(Console([&] { channel.AppendText("ab\ncd"); }), Lines(8, {"ab"}));
  EXPECT_EQ(channel.line_buffer, "cd");
  EXPECT_EQ(Console([&] { channel.AppendText("\n"); }), Lines(8, {"cd"}));
  ASSERT_NE(Lines(8, {""}), "");
  EXPECT_EQ(Console([&] { channel.AppendText("\n"); }), Lines(8, {""})) << "an empty line";

  // Control bytes other than line feeds are dropped; UTF-8 bytes stay.
  EXPECT_EQ(Console([&] { channel.AppendText("a\tb\rc\x01\xE3\x81\x82\n"); }), Lines(8, {"abc\xE3\x81\x82"}));

  const std::string run(5000, 'z');
  EXPECT_EQ(Console([&] { channel.AppendText(run); }), Lines(8, {std::string(4096, 'z')}));
  EXPECT_EQ(channel.line_buffer.size(), 904u);
  EXPECT_EQ(Console([&] { channel.AppendText(std::string_view("\n", 1)); }), Lines(8, {std::string(904, 'z')}));
  EXPECT_TRUE(channel.line_buffer.empty());
}
