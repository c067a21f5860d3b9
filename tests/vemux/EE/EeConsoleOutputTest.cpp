// Guest console output through the serial port's transmit FIFO: byte streams in, the lines the
// "EEout" channel writes out.
#include "EeMachineFixture.h"
#include "common/LogRecorder.h"

#include "common/TraceChannels.h"
#include "vemux/EE/EeHwAccess.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each character as one store of the given width; word stores send the character and three 0
// bytes, as a guest printing with word stores does.
void Print(const std::string& text, int width)
{
  for (const char c : text)
  {
    const auto byte = static_cast<uint8_t>(c);
    if (width == 8)
      eeHwWrite8<0xF>(EeReg::SioTransmit, byte);
    else if (width == 16)
      eeHwWrite16<0xF>(EeReg::SioTransmit, byte);
    else
      eeHwWrite32<0xF>(EeReg::SioTransmit, byte);
  }
}

class EeConsoleOutputTest : public EeMachineTest
{
protected:
  EeConsoleOutputTest() : m_saved(g_ConsoleChannels.ee_out.enabled)
  {
    g_ConsoleChannels.ee_out.enabled = true;
    g_ConsoleChannels.ee_out.line_buffer.clear();
  }
  ~EeConsoleOutputTest() override
  {
    g_ConsoleChannels.ee_out.enabled = m_saved;
    g_ConsoleChannels.ee_out.line_buffer.clear();
  }

private:
  bool m_saved;
};

TEST_F(EeConsoleOutputTest, ByteStreamsToLines)
{
  struct Case
  {
    const char* name;
    std::string text;
    int width;
    std::string lines;
  };
  const Case kCases[] = {
    {"a carriage return and line feed end one line", "hi\r\n", 8, "hi\n"},
    {"a lone carriage return ends a line too", "a\rb\n", 8, "a\nb\n"},
    {"CR CR LF: two lines, the second empty", "\r\r\n", 8, "\n\n"},
    {"word stores: each 0 byte ends a piece, and the next line is intact", "AB\nok\n", 32, "AB\nok\n"},
    // The 0 bytes after a word-stored CR come before its LF, so the LF ends a line of its own.
    {"word stores of CR LF", "x\r\ny\r\n", 32, "x\n\ny\n\n"},
    {"a halfword store goes out as a word store", "C\n", 16, "C\n"},
    {"control bytes are dropped, Shift_JIS becomes UTF-8", "\x01\x82\xa0\t!\n", 8, "\xe3\x81\x82!\n"},
  };
  for (const Case& c : kCases)
  {
    SCOPED_TRACE(c.name);
    eeSioTxQueue.clear();
    LogRecorder recorder;
    Print(c.text, c.width);
    EXPECT_EQ(recorder.Text(), c.lines);
  }
}

TEST_F(EeConsoleOutputTest, AFullQueueIsFlushedWithoutALineEnd)
{
  LogRecorder recorder;
  const std::string long_text(1024, 'x');
  Print(long_text, 8);
  // Flushed into the channel, which waits for the line end.
  EXPECT_TRUE(eeSioTxQueue.empty());
  EXPECT_EQ(recorder.Text(), "");
  Print("y\n", 8);
  EXPECT_EQ(recorder.Text(), long_text + "y\n");
}

TEST_F(EeConsoleOutputTest, ADisabledChannelPrintsNothingButEmptiesTheQueue)
{
  g_ConsoleChannels.ee_out.enabled = false;
  LogRecorder recorder;
  Print("quiet\n", 8);
  Print("tail", 8);
  EXPECT_EQ(eeSioTxQueue.size(), 4u);
  Print("\n", 8);
  EXPECT_TRUE(eeSioTxQueue.empty());
  EXPECT_EQ(recorder.Text(), "");
}

} // namespace
