// The IOP console: the "IOPout" line output and the PS1 BIOS console capture with its repeat
// folding and Shift-JIS conversion (against iconv's).
#include "IopTestMachine.h"

#include "common/Logger.h"
#include "common/OutputCapture.h"
#include "common/TraceChannels.h"
#include "vemux/IOP/IopConsole.h"
#include "vemux/IOP/IopMemory.h"
#include "vemux/IOP/IopRegisters.h"

#include <string>
#include <vector>

namespace {

constexpr uint32_t kText = 0x4000;

class IopConsoleTest : public IopTest
{
protected:
  void SetUp() override
  {
    IopTest::SetUp();
    // Whatever earlier tests left is written and forgotten.
    Collect([] { iopBiosConsoleReset(); });
    g_ConsoleChannels.iop_out.enabled = true;
    g_ConsoleChannels.iop_out.line_buffer.clear();
  }
  void TearDown() override
  {
    g_ConsoleChannels.iop_out.enabled = false;
    IopTest::TearDown();
  }

  // The lines `fn` writes, without the colour codes around them.
  template <typename F>
  static std::vector<std::string> Collect(F&& fn)
  {
    Logger::EnableTimestamps(false);
    Logger::SetConsoleSinkLevel(3);
    const CapturedOutput output = CaptureOutput(fn);
    Logger::SetConsoleSinkLevel(0);
    Logger::EnableTimestamps(true);
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < output.out.size())
    {
      size_t end = output.out.find('\n', start);
      if (end == std::string::npos)
        end = output.out.size();
      std::string line = output.out.substr(start, end - start);
      start = end + 1;
      // Strip escape sequences.
      std::string plain;
      for (size_t i = 0; i < line.size(); i++)
      {
        if (line[i] == '\x1b')
        {
          while (i < line.size() && line[i] != 'm')
            i++;
          continue;
        }
        plain.push_back(line[i]);
      }
      lines.push_back(plain);
    }
    return lines;
  }

  // A BIOS call through vector 0xA0/0xB0 with function `number`.
  static void Call(uint32_t vector, uint32_t number, uint32_t a0, uint32_t a1 = 0, uint32_t a2 = 0)
  {
    iopCpuRegs.pc = 0x80000000 | vector;
    iopCpuRegs.gpr[9] = number;
    iopCpuRegs.gpr[4] = a0;
    iopCpuRegs.gpr[5] = a1;
    iopCpuRegs.gpr[6] = a2;
    iopBiosConsoleCapture();
  }

  static void PutString(const std::string& text)
  {
    iopMemSafeWriteBytes(kText, text.c_str(), static_cast<uint32_t>(text.size() + 1));
  }
};

TEST_F(IopConsoleTest, RepeatedLinesFoldIntoOneAndACount)
{
  PutString("hello");
  const auto lines = Collect([] {
    for (int i = 0; i < 3; i++)
      Call(0xA0, 0x3E, kText);
    PutString("other");
    Call(0xA0, 0x3E, kText);
  });
  EXPECT_EQ(lines, (std::vector<std::string>{"hello", "[2 more]", "other"}));
}

TEST_F(IopConsoleTest, CharacterCallsMakeLinesAtNewlineOrNul)
{
  const auto lines = Collect([] {
    Call(0xA0, 0x3C, 'A');
    Call(0xB0, 0x3D, 'B');
    Call(0xA0, 0x3C, '\n');
    Call(0xA0, 0x3C, '\n');
    Call(0xA0, 0x09, 'C', 1);
    Call(0xB0, 0x3B, 'D', 2); // not to stdout
    Call(0xA0, 0x3C, 0);
  });
  EXPECT_EQ(lines, (std::vector<std::string>{"AB", "C"}));
}

TEST_F(IopConsoleTest, WriteCallsToOtherDescriptorsAndOtherVectorsAreIgnored)
{
  PutString("xyz\n");
  const auto lines = Collect([] {
    Call(0xA0, 0x03, 2, kText, 4);
    Call(0xC0, 0x3E, kText);
    Call(0xA0, 0x77, kText);
    Call(0xB0, 0x35, 1, kText, 4);
  });
  EXPECT_EQ(lines, (std::vector<std::string>{"xyz"}));
}

TEST_F(IopConsoleTest, WithTheChannelOffLinesAreStillCountedButNothingIsWritten)
{
  PutString("same");
  const auto lines = Collect([] {
    g_ConsoleChannels.iop_out.enabled = false;
    Call(0xA0, 0x3E, kText);
    Call(0xA0, 0x3E, kText);
    g_ConsoleChannels.iop_out.enabled = true;
    // The repeat of the line before is counted; the pending count is written with the next line.
    Call(0xA0, 0x3E, kText);
    PutString("next");
    Call(0xA0, 0x3E, kText);
  });
  EXPECT_EQ(lines, (std::vector<std::string>{"[2 more]", "next"}));
}

TEST_F(IopConsoleTest, LongLinesAreSplitAt4096Bytes)
{
  PutString(std::string(5000, 'x'));
  const auto lines = Collect([] { Call(0xA0, 0x3E, kText); });
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], std::string(4096, 'x'));
  EXPECT_EQ(lines[1], std::string(904, 'x'));
}

TEST_F(IopConsoleTest, ShiftJisTextComesOutAsIconvConvertsIt)
{
  std::string error;
  const std::vector<uint8_t> sjis = ReadFileBytes(std::string(IOP_FIXTURES_DIR) + "/console.sjis", &error);
  const std::vector<uint8_t> utf8 = ReadFileBytes(std::string(IOP_FIXTURES_DIR) + "/console.utf8", &error);
  ASSERT_TRUE(error.empty()) << error;
  PutString(std::string(sjis.begin(), sjis.end()));
  const auto lines = Collect([] { Call(0xB0, 0x3F, kText); });
  EXPECT_EQ(lines, std::vector<std::string>{std::string(utf8.begin(), utf8.end())});
}

} // namespace
