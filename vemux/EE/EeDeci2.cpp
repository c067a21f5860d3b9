#include "vemux/EE/EeDeci2.h"

#include "vemux/EE/EeGuestBytes.h"
#include "vemux/EE/VtlbAccess.h"
#include "vemux/State/SaveState.h"

#include "common/Logger.h"
#include "common/ShiftJis.h"
#include "common/TraceChannels.h"

#include <algorithm>
#include <cstring>
#include <limits>

uint32_t deci2DataAddress = 0;
uint32_t deci2Handler = 0;
char deci2Buffer[256];

namespace {

constexpr uint32_t kPutString = 16;
constexpr uint32_t kOpen = 1;
constexpr uint32_t kClose = 2;
constexpr uint32_t kSend = 3;
// A send's data follows a 12-byte header.
constexpr uint32_t kSendHeader = 12;

void AppendToConsole(const std::string& shift_jis)
{
  BufferedConsoleChannel& channel = g_ConsoleChannels.ee_out;
  if (channel.enabled)
    channel.AppendText(ShiftJisToUtf8(shift_jis.c_str()));
}

void Send()
{
  if (deci2DataAddress == 0)
    return;
  const uint32_t length = vtlbPeek32(deci2DataAddress + 4, nullptr);
  if (length >= kSendHeader + 1)
  {
    const uint32_t count = std::min<uint32_t>(length - kSendHeader, sizeof(deci2Buffer) - 1);
    const uint32_t source = vtlbPeek32(deci2DataAddress + 16, nullptr) + kSendHeader;
    const uint32_t copied = eePeekBytes(source, deci2Buffer, count);
    deci2Buffer[copied] = 0;
    AppendToConsole(deci2Buffer);
  }
  const uint32_t zero = 0;
  vtlbPoke32(deci2DataAddress + 12, &zero);
}

} // namespace

void deci2Reset()
{
  deci2Handler = 0;
  deci2DataAddress = 0;
  std::memset(deci2Buffer, 0, sizeof(deci2Buffer));
}

bool eeFreezeDeci2State(SaveStateBase& state)
{
  if (!state.CheckSectionTag("deci2"))
    return false;
  state.Transfer(deci2DataAddress);
  state.Transfer(deci2Handler);
  state.Transfer(deci2Buffer);
  return !state.HasError();
}

void deci2Call(uint32_t function, uint32_t block)
{
  switch (function)
  {
    case kPutString:
      if (g_ConsoleChannels.ee_out.enabled)
        AppendToConsole(eePeekString(vtlbPeek32(block, nullptr), std::numeric_limits<size_t>::max()));
      break;
    case kOpen:
    {
      // A block that cannot be read counts as none.
      bool valid = false;
      const uint32_t data = vtlbPeek32(block + 4, &valid);
      if (block != 0 && valid)
      {
        deci2DataAddress = data;
        deci2Handler = vtlbPeek32(block + 8, nullptr);
      }
      else
      {
        deci2Handler = 0;
        LogVerboseWarning("Deci2Call.Open > NULL address ignored.");
      }
      break;
    }
    case kClose:
      deci2DataAddress = 0;
      deci2Handler = 0;
      break;
    case kSend: Send(); break;
    default: break;
  }
}
