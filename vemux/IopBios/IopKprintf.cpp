// The kernel printf of "sysmem": its format is worked through one directive at a time, each
// handed to the host's formatter with the guest's 32-bit argument as the type that formatter
// reads.
#include "vemux/IopBios/IopHleHooks.h"
#include "vemux/IopBios/IopHleRegisters.h"
#include "vemux/IopBios/IopHostFiles.h"

#include "vemux/IOP/IopConsole.h"
#include "vemux/IOP/IopMemory.h"

#include "common/ShiftJis.h"
#include "common/TraceChannels.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace IopHle;

namespace {

constexpr uint32_t kTextSize = 4096;
constexpr int kConsoleLimit = 1023;

bool IsDirectiveByte(char c)
{
  return (c >= '0' && c <= '9') || c == '.' || c == 'l';
}

// Widths and precisions above the text's size print the same as that size, and the host would
// set aside room for the whole field.
constexpr uint32_t kLargestField = kTextSize - 1;

// The host form of a directive: its digits and dots (each number at most kLargestField, a
// leading zero flag kept), `length` for the argument type, and the conversion byte (the old
// upper-case forms of d, o and u as their lower-case ones).
std::string HostDirective(std::string_view directive, const char* length, char conversion)
{
  std::string host = "%";
  const std::string_view body = directive.substr(1, directive.size() - 2);
  for (size_t i = 0; i < body.size();)
  {
    const char c = body[i];
    if (c < '1' || c > '9')
    {
      if (c != 'l')
        host.push_back(c);
      i++;
      continue;
    }
    uint32_t value = 0;
    for (; i < body.size() && body[i] >= '0' && body[i] <= '9'; i++)
      value = std::min<uint32_t>(value * 10 + static_cast<uint32_t>(body[i] - '0'), kLargestField);
    host += std::to_string(value);
  }
  host += length;
  switch (conversion)
  {
    case 'D': host.push_back('d'); break;
    case 'O': host.push_back('o'); break;
    case 'U': host.push_back('u'); break;
    default: host.push_back(conversion); break;
  }
  return host;
}

// The width and precision come from the guest's format, hence the non-literal host formats.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
template <typename T>
int FormatOne(char* out, size_t room, const std::string& host, T value)
{
  return std::snprintf(out, room, host.c_str(), value);
}
#pragma GCC diagnostic pop

} // namespace

std::string iopHleFormatKprintf(const std::string& format, uint32_t sp)
{
  char text[kTextSize];
  uint32_t o = 0;
  size_t f = 0;
  uint32_t k = 1;
  const auto next_argument = [&]() { return iopReadMem32(sp + 4 * k++); };
  while (f < format.size() && format[f] != 0 && o < kTextSize - 1)
  {
    if (format[f] != '%')
    {
      text[o++] = format[f++];
      continue;
    }
    size_t end = f + 1;
    while (end < format.size() && IsDirectiveByte(format[end]))
      end++;
    // A format that ends inside a directive takes its last byte as the conversion byte.
    const size_t conversion_at = end < format.size() ? end : end - 1;
    const std::string_view directive(format.data() + f, conversion_at + 1 - f);
    const char conversion = format[conversion_at];
    f = conversion_at + 1;

    char* out = text + o;
    const size_t room = kTextSize - 1 - o;
    int written = 0;
    switch (conversion)
    {
      case '%':
        written = FormatOne(out, room, "%c", '%');
        break;
      case 'd':
      case 'i':
      case 'D':
        written = FormatOne(out, room, HostDirective(directive, "ll", conversion),
                            static_cast<long long>(static_cast<int32_t>(next_argument())));
        break;
      case 'o':
      case 'u':
      case 'x':
      case 'X':
      case 'O':
      case 'U':
        written = FormatOne(out, room, HostDirective(directive, "ll", conversion),
                            static_cast<unsigned long long>(next_argument()));
        break;
      case 'p':
        written = FormatOne(out, room, HostDirective(directive, "", conversion),
                            reinterpret_cast<void*>(static_cast<uintptr_t>(next_argument())));
        break;
      case 'c':
        written = FormatOne(out, room, HostDirective(directive, "", conversion), static_cast<int>(next_argument() & 0xFF));
        break;
      case 's':
      {
        const std::string string = iopReadString(next_argument(), kIopHlePathLimit);
        written = FormatOne(out, room, HostDirective(directive, "", conversion), string.c_str());
        break;
      }
      case 'e':
      case 'E':
      case 'g':
      case 'G':
      case 'a':
      case 'A':
        written = FormatOne(out, room, HostDirective(directive, "", conversion), static_cast<double>(next_argument()));
        break;
      case 'f':
      case 'F':
        written = FormatOne(out, room, HostDirective(directive, "", conversion),
                            static_cast<double>(static_cast<float>(next_argument())));
        break;
      default: break;
    }
    // The host reports the length it wanted; a failed conversion adds nothing.
    o += static_cast<uint32_t>(std::clamp<int64_t>(written, 0, static_cast<int64_t>(room)));
  }
  text[std::min(o, kTextSize - 1)] = 0;
  return std::string(text, strnlen(text, kTextSize));
}

namespace R3000A::sysmem {

int32_t Kprintf_HLE()
{
  iopWriteMem32(Sp(), A0());
  iopWriteMem32(Sp() + 4, A1());
  iopWriteMem32(Sp() + 8, A2());
  iopWriteMem32(Sp() + 12, A3());
  ReturnToCaller();
  const std::string format = iopReadString(A0(), kIopHlePathLimit);
  if (!g_ConsoleChannels.iop_out.enabled)
    return 1;
  const std::string text = iopHleFormatKprintf(format, Sp());
  if (g_ConsoleChannels.iop_out.enabled)
    iopConsoleLog(ShiftJisToUtf8Bounded(reinterpret_cast<const uint8_t*>(text.c_str()), kConsoleLimit));
  return 1;
}

} // namespace R3000A::sysmem
