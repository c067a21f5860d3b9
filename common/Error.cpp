#include "common/Error.h"

#include <fmt/format.h>

#include <cstring>
#include <utility>

Error::Error() : kind(Kind::NoError)
{
}

Error::~Error() = default;

void Error::AssignErrno(std::string_view prefix, int errno_value)
{
  kind = Kind::CRuntime;
  // The GNU strerror_r returns the text (in the buffer or a static string) and never fails; an
  // unknown value reads "Unknown error N".
  char buffer[128];
  const char* text = strerror_r(errno_value, buffer, sizeof(buffer));
  if (text && text[0] != '\0')
    description = fmt::format("{}errno {}: {}", prefix, errno_value, text);
  else
    description = fmt::format("{}errno {}: <Could not get error message>", prefix, errno_value);
}

void Error::AssignText(std::string text)
{
  kind = Kind::Text;
  description = std::move(text);
}

void Error::AssignTextCopy(std::string_view text)
{
  kind = Kind::Text;
  description.assign(text);
}

// Linux has no message table for Win32 and HRESULT codes, so these forms always carry the
// fallback text; errno values are described by the C library instead.
void Error::AssignWin32(std::string_view prefix, uint32_t code)
{
  kind = Kind::Win32;
  description = fmt::format("{}Win32 Error {}: <Could not resolve system error ID>", prefix, code);
}

void Error::AssignHResult(std::string_view prefix, int32_t hr)
{
  kind = Kind::HResult;
  description = fmt::format("{}HRESULT {:08X}: <Could not resolve system error ID>", prefix,
                            static_cast<uint32_t>(hr));
}

void Error::ReportErrno(Error* error, int errno_value)
{
  if (error)
    error->AssignErrno({}, errno_value);
}

void Error::ReportErrnoPrefixed(Error* error, std::string_view prefix, int errno_value)
{
  if (error)
    error->AssignErrno(prefix, errno_value);
}

void Error::ReportText(Error* error, std::string text)
{
  if (error)
    error->AssignText(std::move(text));
}

void Error::ReportTextView(Error* error, std::string_view text)
{
  if (error)
    error->AssignTextCopy(text);
}

void Error::ReportWin32(Error* error, uint32_t code)
{
  if (error)
    error->AssignWin32({}, code);
}

void Error::ReportWin32Prefixed(Error* error, std::string_view prefix, uint32_t code)
{
  if (error)
    error->AssignWin32(prefix, code);
}

void Error::ReportHResultPrefixed(Error* error, std::string_view prefix, int32_t hr)
{
  if (error)
    error->AssignHResult(prefix, hr);
}

void Error::PrependText(Error* error, std::string_view text)
{
  if (error)
    error->description.insert(0, text);
}

Error Error::FromErrno(int errno_value)
{
  Error error;
  error.AssignErrno({}, errno_value);
  return error;
}

Error Error::FromHResult(int32_t hr)
{
  Error error;
  error.AssignHResult({}, hr);
  return error;
}
