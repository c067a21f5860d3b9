#include "platform/win32/Win32.h"

#include <gtest/gtest.h>
#include <string>

namespace {

std::wstring widen(const std::string& text)
{
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

std::string narrow(const std::wstring& text)
{
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

TEST(Win32Text, Utf8AndWideTextConvertWithReplacementForMalformedInput)
{
  struct Case {
    const char* what;
    std::string utf8;
    std::wstring wide;
  };
  const Case cases[] = {
      {"ascii", "Talvoro", L"Talvoro"},
      {"two, three and four bytes", "\xc3\xbc\xe2\x82\xac\xf0\x9f\x8e\xae", L"\u00fc\u20ac\U0001F3AE"},
      {"a lone continuation byte", "a\x80z", L"a\uFFFDz"},
      {"an overlong slash", "\xc0\xaf", L"\uFFFD\uFFFD"},
      {"an encoded surrogate", "\xed\xa0\x80", L"\uFFFD\uFFFD\uFFFD"},
      {"beyond the last code point", "\xf4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"cut at the end", "ok\xe2\x82", L"ok\uFFFD\uFFFD"},
      {"an embedded zero", std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(widen(c.utf8), c.wide);
  }
  // Wide text that is no code point becomes the replacement character.
  EXPECT_EQ(narrow(std::wstring(1, static_cast<wchar_t>(0xD800)) + L"x"), "\xef\xbf\xbdx");
  EXPECT_EQ(narrow(L"\u00fc\U0001F3AE"), "\xc3\xbc\xf0\x9f\x8e\xae");
}

TEST(Win32Text, BuffersAndCountsFollowTheSystemsRules)
{
  wchar_t small[2];
  SetLastError(0);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", 3, small, 2), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, nullptr, 0), 4);  // with the terminating zero
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", 0, nullptr, 0), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0x8 /* MB_ERR_INVALID_CHARS */, "a\x80", 2, nullptr, 0), 0);
  EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
  EXPECT_EQ(MultiByteToWideChar(932, 0, "abc", 3, nullptr, 0), 0);  // only UTF-8 here
}

TEST(Win32Metrics, MulDivRoundsHalfAwayFromZero)
{
  const int cases[][4] = {{1000, 144, 96, 1500}, {500, 120, 96, 625}, {5, 1, 2, 3}, {-5, 1, 2, -3},
                          {5, -1, 2, -3},        {7, 1, 3, 2},        {1, 1, 0, -1}};
  for (const auto& c : cases)
    EXPECT_EQ(MulDiv(c[0], c[1], c[2]), c[3]) << c[0] << "*" << c[1] << "/" << c[2];
}

}  // namespace
