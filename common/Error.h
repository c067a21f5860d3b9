#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The one failure record of the library. A function that can fail returns bool (or null, or an
// empty optional) and takes an optional Error* last; it fills the record only when one is given.
class Error
{
public:
  enum class Kind : int32_t
  {
    NoError = 0,
    CRuntime = 1,
    Text = 3,
    Win32 = 4,
    HResult = 5,
  };

  Error();
  ~Error();
  Error(const Error&) = default;
  Error(Error&&) noexcept = default;
  Error& operator=(const Error&) = default;
  Error& operator=(Error&&) noexcept = default;

  void AssignErrno(std::string_view prefix, int errno_value);
  void AssignText(std::string text);
  void AssignTextCopy(std::string_view text);
  void AssignWin32(std::string_view prefix, uint32_t code);
  void AssignHResult(std::string_view prefix, int32_t hr);

  // Null-safe reporting: each does nothing when `error` is null.
  static void ReportErrno(Error* error, int errno_value);
  static void ReportErrnoPrefixed(Error* error, std::string_view prefix, int errno_value);
  static void ReportText(Error* error, std::string text);
  static void ReportTextView(Error* error, std::string_view text);
  static void ReportWin32(Error* error, uint32_t code);
  static void ReportWin32Prefixed(Error* error, std::string_view prefix, uint32_t code);
  static void ReportHResultPrefixed(Error* error, std::string_view prefix, int32_t hr);
  static void PrependText(Error* error, std::string_view text);

  static Error FromErrno(int errno_value);
  static Error FromHResult(int32_t hr);

  Kind kind;
  std::string description;
};
