#include "syb/util.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace syb {

namespace {

// Written once while the host starts, only read afterwards.
ErrorCallback error_callback = nullptr;

void report(const Failure& failure, ReportLevel level, const char* word)
{
  if (error_callback)
  {
    error_callback(failure, level);
    return;
  }
  std::fprintf(stderr, "[%s:%d] %s: %s\n", failure.source_file, failure.source_line, word, failure.message.c_str());
}

} // namespace

std::unique_ptr<Failure> build_error(const char* source_file, int source_line, const char* format, ...)
{
  char buffer[4096];
  va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(buffer, sizeof(buffer), format, args);
  va_end(args);

  auto failure = std::make_unique<Failure>();
  failure->message = length < 0 ? "Failed to generate error message." : buffer;
  failure->source_file = source_file;
  failure->source_line = source_line;
  return failure;
}

void print_error_line(const Failure& failure)
{
  report(failure, REPORT_LEVEL_ERROR, "error");
}

void print_warning_line(const Failure& failure)
{
  report(failure, REPORT_LEVEL_WARNING, "warning");
}

void set_error_callback(ErrorCallback callback)
{
  error_callback = callback;
}

void abort_on_failed_check(const char* condition, const char* source_file, int source_line)
{
  print_error_line(*build_error(source_file, source_line, "%s", condition));
  std::abort();
}

std::optional<std::string_view> string_at_offset(std::span<const u8> bytes, u64 offset)
{
  if (offset >= bytes.size())
    return std::nullopt;
  const std::string_view rest(reinterpret_cast<const char*>(bytes.data()) + offset, bytes.size() - offset);
  const size_t end = rest.find('\0');
  if (end == std::string_view::npos)
    return std::nullopt;
  return rest.substr(0, end);
}

} // namespace syb
