// Kprintf: the recognised directives against glibc's snprintf of the same 32-bit values, the
// bytes it does not recognise, and formats a hostile guest may pass.
#include "IopBiosTestSupport.h"
#include "IopTestMachine.h"

#include "common/TraceChannels.h"
#include "vemux/IOP/IopMemory.h"
#include "vemux/IOP/IopRegisters.h"
#include "vemux/IopBios/IopHleHooks.h"

#include <cstdio>
#include <string>

namespace {

constexpr uint32_t kFormat = 0x8000;
constexpr uint32_t kString = 0x9000;
constexpr uint32_t kSp = 0x1F0000;
constexpr uint32_t kUnmapped = 0x1E000000;

class KprintfTest : public IopTest
{
protected:
  void SetUp() override
  {
    IopTest::SetUp();
    g_ConsoleChannels.iop_out.enabled = true;
    g_ConsoleChannels.iop_out.line_buffer.clear();
  }
  void TearDown() override
  {
    g_ConsoleChannels.iop_out.line_buffer.clear();
    g_ConsoleChannels.iop_out.enabled = false;
    IopTest::TearDown();
  }

  // The text for `format` with the words as its arguments on the stack.
  static std::string Format(const std::string& format, std::initializer_list<uint32_t> words)
  {
    uint32_t at = kSp + 4;
    for (const uint32_t word : words)
    {
      iopWriteMem32(at, word);
      at += 4;
    }
    return iopHleFormatKprintf(format, kSp);
  }
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
template <typename T>
std::string Host(const char* format, T value)
{
  char text[4096];
  std::snprintf(text, sizeof(text), format, value);
  return text;
}
#pragma GCC diagnostic pop

constexpr uint32_t kValues[] = {0, 5, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x3F800000, 1234567};

TEST_F(KprintfTest, IntegerDirectivesPrintAsTheHostPrintsTheGuestValue)
{
  for (const uint32_t v : kValues)
  {
    SCOPED_TRACE(v);
    const int32_t s = static_cast<int32_t>(v);
    EXPECT_EQ(Format("%d", {v}), Host("%d", s));
    EXPECT_EQ(Format("%i", {v}), Host("%i", s));
    EXPECT_EQ(Format("%u", {v}), Host("%u", v));
    EXPECT_EQ(Format("%x", {v}), Host("%x", v));
    EXPECT_EQ(Format("%X", {v}), Host("%X", v));
    EXPECT_EQ(Format("%08X", {v}), Host("%08X", v));
    EXPECT_EQ(Format("%5d", {v}), Host("%5d", s));
    EXPECT_EQ(Format("%o", {v}), Host("%o", v));
    EXPECT_EQ(Format("%c", {v}), Host("%c", static_cast<int>(v & 0xFF)));
    // On the guest long is 32 bits wide.
    EXPECT_EQ(Format("%ld", {v}), Host("%ld", static_cast<long>(s)));
    EXPECT_EQ(Format("%lx", {v}), Host("%lx", static_cast<unsigned long>(v)));
    EXPECT_EQ(Format("%lld", {v}), Host("%lld", static_cast<long long>(s)));
    EXPECT_EQ(Format("%p", {v}), Host("%p", reinterpret_cast<void*>(static_cast<uintptr_t>(v))));
    EXPECT_EQ(Format("%D", {v}), Host("%d", s));
    EXPECT_EQ(Format("%U", {v}), Host("%u", v));
  }
}

TEST_F(KprintfTest, StringsCharactersAndPercentSigns)
{
  PutGuestString(kString, "guest text");
  EXPECT_EQ(Format("%s|%.3s|%12s|%%|%c", {kString, kString, kString, 'A'}),
            Host("%s|", "guest text") + Host("%.3s|", "guest text") + Host("%12s|", "guest text") + "%|A");
  EXPECT_EQ(Format("a %d b %d c", {1, 2}), "a 1 b 2 c");
}

struct RawCase
{
  const char* format;
  uint32_t word;
  const char* text;
};

// Bytes the formatter does not recognise end a directive as an unknown conversion: it prints
// nothing and takes no argument.
constexpr RawCase kUnrecognised[] = {
  {"%-5d", 7, "5d"},
  {"%+d", 7, "d"},
  {"% d|%d", 7, "d|7"},
  {"%#x", 7, "x"},
  {"%*d", 7, "d"},
  {"%hd", 7, "d"},
  {"%f", 0x3F800000, "1065353216.000000"},
  {"%e", 10, "1.000000e+01"},
  {"%g", 16777217, "1.67772e+07"},
  {"%f", 16777217, "16777216.000000"}, // through single precision
  {"%", 0, "%"},
  {"ab%5", 7, "ab"},
  {"%q%d", 7, "7"},
};

TEST_F(KprintfTest, UnrecognisedBytesAndFloatingConversions)
{
  for (const RawCase& c : kUnrecognised)
  {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(Format(c.format, {c.word}), c.text);
  }
}

TEST_F(KprintfTest, HostileFormatsStayInsideTheText)
{
  EXPECT_EQ(Format("[%s]", {kUnmapped}), "[]");
  // %n is no conversion here: nothing is written anywhere and no argument is taken.
  iopWriteMem32(kString, 0x11111111);
  EXPECT_EQ(Format("a%nb%d", {7, kString}), "ab7");
  EXPECT_EQ(iopReadMem32(kString), 0x11111111u);

  EXPECT_EQ(Format("%999999d", {5}), std::string(4094, ' '));
  EXPECT_EQ(Format("%2147483647d", {5}), std::string(4094, ' '));
  EXPECT_EQ(Format("%99999999999999999999x", {5}), std::string(4094, ' '));
  EXPECT_EQ(Format("%.4294967296d", {5}), std::string(4094, '0'));
  EXPECT_EQ(Format("%8.999999999s", {kString}).size(), 8u);

  const std::string long_text(5000, 'x');
  EXPECT_EQ(Format(long_text, {}), std::string(4095, 'x'));
  EXPECT_EQ(Format(std::string(4090, 'y') + "%d", {123456789}), std::string(4090, 'y') + "1234");
}

TEST_F(KprintfTest, HookStoresRegisterArgumentsAndWritesTheConsole)
{
  PutGuestString(kFormat, "%d %s");
  PutGuestString(kString, "text");
  const HookAnswer answer = CallHook(R3000A::sysmem::Kprintf_HLE, kFormat, 5, kString, 9);
  EXPECT_EQ(answer.completed, 1);
  EXPECT_EQ(answer.pc, kHookReturn);
  EXPECT_EQ(iopReadMem32(kSp), kFormat);
  EXPECT_EQ(iopReadMem32(kSp + 12), 9u);
  EXPECT_EQ(g_ConsoleChannels.iop_out.line_buffer, "5 text");

  // With the channel off nothing is written, the call is still complete.
  g_ConsoleChannels.iop_out.line_buffer.clear();
  g_ConsoleChannels.iop_out.enabled = false;
  EXPECT_EQ(CallHook(R3000A::sysmem::Kprintf_HLE, kFormat, 5, kString).completed, 1);
  EXPECT_EQ(g_ConsoleChannels.iop_out.line_buffer, "");

  // A long text is cut at 1023 bytes on its way to the console.
  g_ConsoleChannels.iop_out.enabled = true;
  PutGuestString(kFormat, std::string(3000, 'z'));
  CallHook(R3000A::sysmem::Kprintf_HLE, kFormat);
  EXPECT_EQ(g_ConsoleChannels.iop_out.line_buffer, std::string(1023, 'z'));
}

} // namespace
