#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

// The symbol library never throws and never logs by itself: every fallible operation returns an
// Outcome, and failures reach the user through print_error_line and print_warning_line.
namespace syb {

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;
using u64 = std::uint64_t;
using s8 = std::int8_t;
using s16 = std::int16_t;
using s32 = std::int32_t;
using s64 = std::int64_t;

struct Failure
{
  std::string message; // at most 4095 characters
  const char* source_file = nullptr;
  s32 source_line = 0;
};

enum ReportLevel
{
  REPORT_LEVEL_ERROR = 0,
  REPORT_LEVEL_WARNING = 1,
};

// Installed once by the host; must be safe to call from any thread.
using ErrorCallback = void (*)(const Failure& failure, ReportLevel level);

// Formats the message with printf conventions, cut to 4095 characters.
std::unique_ptr<Failure> build_error(const char* source_file, int source_line, const char* format, ...)
  __attribute__((format(printf, 3, 4)));

// To the installed callback, or as one "[file:line] error: message" line on the standard error
// stream when none is installed.
void print_error_line(const Failure& failure);
void print_warning_line(const Failure& failure);
// Null sends reports to the standard error stream again.
void set_error_callback(ErrorCallback callback);

// Reports the broken condition as an error and aborts the process: for programming errors that
// no input can cause.
[[noreturn]] void abort_on_failed_check(const char* condition, const char* source_file, int source_line);

// The NUL-terminated text starting at `offset`; nothing when the offset lies outside the bytes or
// no NUL follows it.
std::optional<std::string_view> string_at_offset(std::span<const u8> bytes, u64 offset);

// Paths recorded by the guest's build tools, with '/' or '\' separators and perhaps a drive
// letter. Host paths never go through these.
std::string join_path(const std::string& base, const std::string& path);
std::string normalise_path(const char* path, bool use_backslash);

// What every Outcome holds: the failure, null on success. A failure is never copied, only moved
// from one Outcome into another.
class OutcomeBase
{
public:
  bool success() const { return m_error == nullptr; }

  const Failure& failure() const
  {
    if (m_error == nullptr)
      abort_on_failed_check("m_error != nullptr", __FILE__, __LINE__);
    return *m_error;
  }

protected:
  OutcomeBase() = default;
  explicit OutcomeBase(std::unique_ptr<Failure> failure)
    : m_error(std::move(failure))
  {
  }

  // Takes the failure of an Outcome that has failed, to pass it on.
  static std::unique_ptr<Failure> take_failure(OutcomeBase& rhs)
  {
    if (rhs.m_error == nullptr)
      abort_on_failed_check("rhs.m_error != nullptr", __FILE__, __LINE__);
    return std::move(rhs.m_error);
  }

  void check_success() const
  {
    if (m_error != nullptr)
      abort_on_failed_check("m_error == nullptr", __FILE__, __LINE__);
  }

private:
  std::unique_ptr<Failure> m_error;
};

// A value, or the failure that stopped the operation from producing one. Misuse (reading the value
// of a failed Outcome, the failure of a successful one) is a programming error and aborts.
template <typename Value>
class [[nodiscard]] Outcome : public OutcomeBase
{
public:
  Outcome(Value value)
    : m_value(std::move(value))
  {
  }
  Outcome(std::unique_ptr<Failure> failure)
    : OutcomeBase(std::move(failure))
  {
  }
  // Passes a failure on from an Outcome of another value type.
  template <typename Other>
  Outcome(Outcome<Other>&& rhs)
    : OutcomeBase(take_failure(rhs))
  {
  }

  Value& operator*()
  {
    check_success();
    return m_value;
  }
  const Value& operator*() const
  {
    check_success();
    return m_value;
  }
  Value* operator->()
  {
    check_success();
    return &m_value;
  }
  const Value* operator->() const
  {
    check_success();
    return &m_value;
  }

private:
  Value m_value{}; // default-constructed when the operation failed
};

template <>
class [[nodiscard]] Outcome<void> : public OutcomeBase
{
public:
  Outcome() = default;
  Outcome(std::unique_ptr<Failure> failure)
    : OutcomeBase(std::move(failure))
  {
  }
  template <typename Other>
  Outcome(Outcome<Other>&& rhs)
    : OutcomeBase(take_failure(rhs))
  {
  }
};

} // namespace syb

// The raising idiom: `return SYB_FAILURE("Unknown file type.");` records this source file and line.
#define SYB_FAILURE(...) syb::build_error(__FILE__, __LINE__, __VA_ARGS__)
// Reports a warning at once; the operation goes on.
#define SYB_WARNING(...) syb::print_warning_line(*syb::build_error(__FILE__, __LINE__, __VA_ARGS__))
// An internal consistency check: a false condition reports its text and aborts.
#define SYB_CHECK(condition) \
  do \
  { \
    if (!(condition)) \
      syb::abort_on_failed_check(#condition, __FILE__, __LINE__); \
  } while (0)
