#include "common/Error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

TEST(Error, NewRecordHoldsNothing)
{
  const Error error;
  EXPECT_EQ(error.kind, Error::Kind::NoError);
  EXPECT_EQ(static_cast<int>(error.kind), 0);
  EXPECT_TRUE(error.description.empty());
}

TEST(Error, ReportingIntoNullRecordDoesNothing)
{
  const std::function<void()> calls[] = {
    [] { Error::ReportErrno(nullptr, EIO); },
    [] { Error::ReportErrnoPrefixed(nullptr, "p: ", EIO); },
    [] { Error::ReportText(nullptr, "text"); },
    [] { Error::ReportTextView(nullptr, "text"); },
    [] { Error::ReportWin32(nullptr, 5); },
    [] { Error::ReportWin32Prefixed(nullptr, "p: ", 5); },
    [] { Error::ReportHResultPrefixed(nullptr, "p: ", -1); },
    [] { Error::PrependText(nullptr, "p: "); },
  };
  for (const auto& call : calls)
    call();
}

TEST(Error, ErrnoFormCarriesTheSystemText)
{
  struct Case { const char* prefix; int value; };
  const Case cases[] = {
    {"fread() failed: ", EIO},
    {"", ENOENT},
    {"", 12345}, // no system text of its own: the C library's "Unknown error" text
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.value);
    Error error;
    Error::ReportErrnoPrefixed(&error, c.prefix, c.value);
    EXPECT_EQ(error.kind, Error::Kind::CRuntime);
    EXPECT_EQ(error.description, std::string(c.prefix) + "errno " + std::to_string(c.value) + ": " + std::strerror(c.value));
  }
  EXPECT_EQ(Error::FromErrno(ENOENT).description, std::string("errno 2: ") + std::strerror(ENOENT));
}

TEST(Error, Win32AndHResultCodesWithoutSystemTextUseTheFallback)
{
  struct Case { std::function<void(Error*)> report; Error::Kind kind; const char* expected; };
  const Case cases[] = {
    {[](Error* e) { Error::ReportWin32Prefixed(e, "X: ", 4000000000u); }, Error::Kind::Win32,
     "X: Win32 Error 4000000000: <Could not resolve system error ID>"},
    {[](Error* e) { Error::ReportWin32(e, 2); }, Error::Kind::Win32,
     "Win32 Error 2: <Could not resolve system error ID>"},
    // The top bit set prints as the unsigned pattern, small values with leading zeros.
    {[](Error* e) { Error::ReportHResultPrefixed(e, "Y: ", static_cast<int32_t>(0x80070005u)); }, Error::Kind::HResult,
     "Y: HRESULT 80070005: <Could not resolve system error ID>"},
    {[](Error* e) { *e = Error::FromHResult(5); }, Error::Kind::HResult,
     "HRESULT 00000005: <Could not resolve system error ID>"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.expected);
    Error error;
    c.report(&error);
    EXPECT_EQ(error.kind, c.kind);
    EXPECT_EQ(error.description, c.expected);
    EXPECT_NE(error.description.back(), '\n');
    EXPECT_NE(error.description.back(), ' ');
  }
}

TEST(Error, AssigningReplacesAndPrependingKeepsTheKind)
{
  Error error;
  Error::ReportErrno(&error, EACCES);
  Error::ReportTextView(&error, "second");
  EXPECT_EQ(error.kind, Error::Kind::Text);
  EXPECT_EQ(error.description, "second");

  Error::PrependText(&error, "first, ");
  EXPECT_EQ(error.kind, Error::Kind::Text);
  EXPECT_EQ(error.description, "first, second");

  std::string moved_in = "taken over";
  error.AssignText(std::move(moved_in));
  EXPECT_EQ(error.description, "taken over");
  error.AssignWin32("", 1);
  EXPECT_EQ(error.kind, Error::Kind::Win32);
  EXPECT_EQ(error.description.find("taken"), std::string::npos);
}
