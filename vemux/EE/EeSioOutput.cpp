// Guest console output through the EE serial port's transmit FIFO: bytes collect in the transmit
// queue until a line end or 1024 bytes, then go out, converted from Shift_JIS, on the "EEout"
// console channel, which prints whole lines.
#include "vemux/EE/EeHwRegisters.h"

#include "common/ShiftJis.h"
#include "common/TraceChannels.h"

#include <string>

namespace {

constexpr size_t kFlushBytes = 1024;

// A carriage return ends a line itself; the line feed that may follow it is dropped.
bool s_skip_line_feed = false;

void Flush()
{
  const std::string text(eeSioTxQueue.begin(), eeSioTxQueue.end());
  eeSioTxQueue.clear();
  BufferedConsoleChannel& channel = g_ConsoleChannels.ee_out;
  if (!channel.enabled)
    return;
  // Each 0 byte ends one piece of text and prints nothing; the pieces after it still print. Word
  // stores send three 0 bytes with every character.
  size_t start = 0;
  while (start < text.size())
  {
    size_t end = text.find('\0', start);
    if (end == std::string::npos)
      end = text.size();
    if (end > start)
    {
      channel.AppendText(
        ShiftJisToUtf8Bounded(reinterpret_cast<const uint8_t*>(text.data() + start), static_cast<int>(end - start)));
    }
    start = end + 1;
  }
}

} // namespace

void eeSioTransmit(uint8_t byte)
{
  if (byte == '\n' && s_skip_line_feed)
  {
    s_skip_line_feed = false;
    return;
  }
  s_skip_line_feed = byte == '\r';
  const uint8_t queued = byte == '\r' ? '\n' : byte;
  eeSioTxQueue.push_back(queued);
  if (queued == '\n' || eeSioTxQueue.size() >= kFlushBytes)
    Flush();
}
