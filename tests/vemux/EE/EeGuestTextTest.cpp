// Guest text as the system calls read it: the console print formatter against the host's
// snprintf for well-formed calls, and what it does with %n, unknown conversions, strings at
// unmapped addresses and conversions past the seventh; guest strings and byte copies end at the
// first page without memory.
#include "vemux/RunEEProgram/EEProgramRun.h"

#include "common/Error.h"
#include "vemux/EE/EeGuestBytes.h"
#include "vemux/EE/EeGuestPrintf.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// One mapped page of strings; the page after it has no memory.
constexpr uint32_t kPage = 0x00200000;
constexpr uint32_t kPageEnd = kPage + 0x1000;
constexpr uint32_t kUnmapped = 0x00300000;

std::string Host(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Host(const char* format, ...)
{
  char text[2048];
  va_list values;
  va_start(values, format);
  std::vsnprintf(text, sizeof(text), format, values);
  va_end(values);
  return text;
}

class EeGuestText : public testing::Test
{
protected:
  void SetUp() override
  {
    EEProgram program;
    program.segments.push_back({kPage, std::vector<uint8_t>(0x1000, 0)});
    Error error;
    ASSERT_TRUE(machine.Load(program, &error)) << error.description;
    m_next = kPage;
  }

  // A guest copy of `text` with its terminator.
  uint32_t Put(const std::string& text)
  {
    const uint32_t address = m_next;
    eePokeBytes(address, text.c_str(), static_cast<uint32_t>(text.size() + 1));
    m_next += static_cast<uint32_t>(text.size() + 1);
    return address;
  }

  std::string Format(const std::string& format, std::vector<uint32_t> values)
  {
    uint32_t array[kGuestPrintValues] = {};
    std::copy(values.begin(), values.end(), array);
    return eeFormatGuestText(Put(format), array);
  }

  EEProgramMachine machine;
  uint32_t m_next = 0;
};

TEST_F(EeGuestText, WellFormedCallsPrintWhatSnprintfPrints)
{
  struct Case
  {
    const char* format;
    std::vector<uint32_t> values;
    std::string expected;
  };
  const std::vector<Case> cases = {
    {"%d %i %u", {static_cast<uint32_t>(-5), 7, 0xFFFFFFFF}, Host("%d %i %u", -5, 7, 0xFFFFFFFFu)},
    {"%08x|%-6X|%#o|%#x", {0xBEEF, 0xAB, 8, 0}, Host("%08x|%-6X|%#o|%#x", 0xBEEFu, 0xABu, 8u, 0u)},
    {"%+5d|% d|%.3d|%-+4d|%05d", {42, 42, 7, 3, static_cast<uint32_t>(-12)},
     Host("%+5d|% d|%.3d|%-+4d|%05d", 42, 42, 7, 3, -12)},
    {"%c%c%%%5c", {'h', 'i', 'z'}, Host("%c%c%%%5c", 'h', 'i', 'z')},
    {"%*d|%-*d|%.*x", {6, 42, 4, 1, 5, 0xAB}, Host("%*d|%-*d|%.*x", 6, 42, 4, 1, 5, 0xABu)},
    {"%hhd %hu %ld %lx", {0x1FF, 0x18000, static_cast<uint32_t>(-3), 0xFFFFFFFF},
     Host("%hhd %hu %ld %lx", static_cast<signed char>(0xFF), static_cast<unsigned short>(0x8000), -3L, 0xFFFFFFFFul)},
    {"%p", {0x1234}, Host("%p", reinterpret_cast<void*>(0x1234))},
    {"%.0d|%x", {0, 0}, Host("%.0d|%x", 0, 0u)},
    {"%2100d", {1}, Host("%2100d", 1)},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(Format(c.format, c.values), c.expected);
  }
  // %s reads the guest's string, with precision and width.
  const uint32_t hello = Put("hello"), letters = Put("abcdef"), xy = Put("xy");
  EXPECT_EQ(Format("%s|%.3s|%10s|%-4s|", {hello, letters, xy, xy}),
            Host("%s|%.3s|%10s|%-4s|", "hello", "abcdef", "xy", "xy"));
}

TEST_F(EeGuestText, WhatSnprintfWouldMisuseComesOutLiterallyOrEndsAtTheUnmappedPage)
{
  struct Case
  {
    const char* format;
    std::vector<uint32_t> values;
    const char* expected;
  };
  const Case cases[] = {
    {"a%nb%d", {kPage, 5}, "a%nb5"},
    {"[%q]", {1}, "[%q]"},
    {"[%s]", {kUnmapped}, "[]"},
    {"[%s]", {0}, "[(null)]"},
    {"%d%d%d%d%d%d%d%d%d", {1, 2, 3, 4, 5, 6, 7}, "1234567%d%d"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(Format(c.format, c.values), c.expected);
  }
  // A string that runs into the unmapped page ends there.
  eePokeBytes(kPageEnd - 3, "abc", 3);
  EXPECT_EQ(Format("[%s]", {kPageEnd - 3}), "[abc]");
}

TEST_F(EeGuestText, StringsAndCopiesStopAtThePageWithoutMemory)
{
  eePokeBytes(kPageEnd - 4, "wxyz", 4);
  EXPECT_EQ(eePeekString(kPageEnd - 4, 100), "wxyz");
  EXPECT_EQ(eePeekString(kPageEnd - 4, 2), "wx");
  EXPECT_EQ(eePeekString(kUnmapped, 100), "");

  uint8_t bytes[8] = {};
  EXPECT_EQ(eePeekBytes(kPageEnd - 2, bytes, 8), 2u);
  EXPECT_EQ(bytes[0], 'y');
  EXPECT_EQ(eePokeBytes(kPageEnd - 3, "12345", 5), 3u);
  EXPECT_EQ(eePeekString(kPageEnd - 3, 100), "123");
  EXPECT_EQ(eePokeBytes(kUnmapped, "1", 1), 0u);
}

} // namespace
