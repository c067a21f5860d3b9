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
  // A 0 byte ends the text.
  channel.AppendText(ShiftJisToUtf8(text.c_str()));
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
