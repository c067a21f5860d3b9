#include "common/Logger.h"

#include "common/FileSystem.h"
#include "common/FmtFormatTo.h"
#include "common/Linux/DebuggerOutput.h"
#include "common/Linux/WriteAll.h"
#include "common/SmallString.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <unistd.h>

namespace {

constexpr std::string_view kColorSequences[21] = {
  "\x1b[0m",           "\x1b[30m\x1b[1m", "\x1b[32m",        "\x1b[31m",        "\x1b[34m",        "\x1b[35m",
  "\x1b[35m",          "\x1b[37m",        "\x1b[36m",        "\x1b[33m",        "\x1b[37m",        "\x1b[30m\x1b[1m",
  "\x1b[31m\x1b[1m",   "\x1b[32m\x1b[1m", "\x1b[34m\x1b[1m", "\x1b[35m\x1b[1m", "\x1b[35m\x1b[1m", "\x1b[37m\x1b[1m",
  "\x1b[36m\x1b[1m",   "\x1b[33m\x1b[1m", "\x1b[37m\x1b[1m",
};
constexpr LogColor kErrorColor = 12;

// Levels are set during set-up and read by every log call; atomics keep those reads well
// defined when a level does change while other threads log.
std::atomic<LogLevel> g_console_level{0};
std::atomic<LogLevel> g_debugger_level{0};
std::atomic<LogLevel> g_file_level{0};
std::atomic<LogLevel> g_highest_level{0};
std::atomic<bool> g_timestamps{true};
std::atomic<bool> g_colour_on_terminals_only{false};
const std::chrono::steady_clock::time_point g_clock_start = std::chrono::steady_clock::now();

// The log file, its path and its level change only under this mutex.
std::mutex g_file_mutex;
FileSystem::OwnedFile g_log_file;
std::string g_log_path;

void RecomputeHighestLevel()
{
  g_highest_level = std::max({g_console_level.load(), g_debugger_level.load(), g_file_level.load()});
}

void AppendTimestamp(SmallStringBase& line)
{
  fmt::basic_memory_buffer<char, 32> stamp;
  fmt::format_to(std::back_inserter(stamp), "[{:10.4f}] ", Logger::SecondsSinceStart());
  line.append_view(std::string_view(stamp.data(), stamp.size()));
}

// Console lines are written with one call each, so lines from different threads never tear.
void WriteConsoleLine(LogLevel level, LogColor color, std::string_view text)
{
  const int fd = level <= 2 ? STDERR_FILENO : STDOUT_FILENO;
  // Asked each time: the stream may be redirected while the program runs.
  const bool coloured = !g_colour_on_terminals_only || isatty(fd);
  InlineSmallString<512> line;
  line.reserve(static_cast<uint32_t>(text.size()) + 32);
  if (coloured)
    line.append_view(kColorSequences[color]);
  if (g_timestamps)
    AppendTimestamp(line);
  line.append_view(text);
  if (coloured)
    line.append_view(kColorSequences[0]);
  line.append_char('\n');
  WriteAllToFd(fd, line.as_view());
}

void WriteDebuggerLine(std::string_view text)
{
  InlineSmallString<512> line;
  line.reserve(static_cast<uint32_t>(text.size()) + 1);
  line.append_view(text);
  line.append_char('\n');
  DebuggerOutput::Write(line.as_view());
}

void WriteFileLine(std::string_view text)
{
  const std::lock_guard lock(g_file_mutex);
  if (!g_log_file)
    return;
  const int length = static_cast<int>(text.size());
  if (g_timestamps)
    std::fprintf(g_log_file.get(), "[%10.4f] %.*s\n", static_cast<double>(Logger::SecondsSinceStart()), length, text.data());
  else
    std::fprintf(g_log_file.get(), "%.*s\n", length, text.data());
  std::fflush(g_log_file.get());
}

void WriteLine(LogLevel level, LogColor color, std::string_view text)
{
  if (g_console_level >= level)
    WriteConsoleLine(level, color, text);
  if (g_debugger_level >= level)
    WriteDebuggerLine(text);
  if (g_file_level >= level)
    WriteFileLine(text);
}

void CloseLogFile()
{
  g_log_file.reset();
  g_log_path.clear();
}

} // namespace

namespace Logger {

LogLevel HighestSinkLevel()
{
  return g_highest_level.load(std::memory_order_relaxed);
}

void WriteText(LogLevel level, LogColor color, std::string_view text)
{
  if (level > HighestSinkLevel())
    return;
  DispatchToSinks(level, color, text);
}

void WriteFormattedV(LogLevel level, LogColor color, const char* format, va_list ap)
{
  if (level > HighestSinkLevel())
    return;

  va_list ap_copy;
  va_copy(ap_copy, ap);
  const int length = std::vsnprintf(nullptr, 0, format, ap_copy);
  va_end(ap_copy);
  if (length <= 0)
    return;

  char stack_buffer[512];
  std::unique_ptr<char[]> heap_buffer;
  char* buffer = stack_buffer;
  if (length > 511)
  {
    heap_buffer.reset(new char[static_cast<size_t>(length) + 1]);
    buffer = heap_buffer.get();
  }
  va_copy(ap_copy, ap);
  std::vsnprintf(buffer, static_cast<size_t>(length) + 1, format, ap_copy);
  va_end(ap_copy);
  DispatchToSinks(level, color, std::string_view(buffer, static_cast<size_t>(length)));
}

void FormatAndWrite(LogLevel level, LogColor color, fmt::string_view format, fmt::format_args args)
{
  if (level > HighestSinkLevel())
    return;
  fmt::basic_memory_buffer<char, 500> buffer;
  fmt::vformat_to(std::back_inserter(buffer), format, args);
  DispatchToSinks(level, color, std::string_view(buffer.data(), buffer.size()));
}

void DispatchToSinks(LogLevel level, LogColor color, std::string_view text)
{
  // Every line feed ends a line; a text ending with one yields a final empty line.
  size_t start = 0;
  for (size_t feed = text.find('\n'); feed != std::string_view::npos; feed = text.find('\n', start))
  {
    WriteLine(level, color, text.substr(start, feed - start));
    start = feed + 1;
  }
  WriteLine(level, color, text.substr(start));
}

// Linux processes inherit their standard output and error, so there is no console to create
// or release here: switching the sink only changes its level.
void SetConsoleSinkLevel(LogLevel level)
{
  g_console_level = level;
  RecomputeHighestLevel();
}

void SetConsoleColourOnTerminalsOnly(bool only)
{
  g_colour_on_terminals_only = only;
}

void SetDebuggerSinkLevel(LogLevel level)
{
  g_debugger_level = level;
  RecomputeHighestLevel();
}

bool SetFileSink(LogLevel level, std::string path)
{
  const std::lock_guard lock(g_file_mutex);
  if (level <= 0 || path.empty())
  {
    CloseLogFile();
  }
  else if (!g_log_file || g_log_path != path)
  {
    CloseLogFile();
    // Others may read the log while it is written; an existing file is truncated.
    g_log_file = FileSystem::OpenOwnedSharedStdioFile(path.c_str(), "wb", FileSystem::ShareLevel::BlockWriters, nullptr);
    if (g_log_file)
    {
      g_log_path = std::move(path);
    }
    else if (g_console_level > 0)
    {
      // Straight to the console's error output, past the other sinks.
      InlineSmallString<512> line;
      line.append_view(kColorSequences[kErrorColor]);
      if (g_timestamps)
        AppendTimestamp(line);
      line.append_view(fmt::format("Failed to open log file '{}'", path));
      line.append_view(kColorSequences[0]);
      line.append_char('\n');
      WriteAllToFd(STDERR_FILENO, line.as_view());
    }
  }
  g_file_level = g_log_file ? level : 0;
  RecomputeHighestLevel();
  return level > 0 && g_log_file;
}

void EnableTimestamps(bool enabled)
{
  g_timestamps = enabled;
}

bool IsConsoleSinkOn()
{
  return g_console_level > 0;
}

bool IsFileSinkOn()
{
  return g_file_level > 0;
}

float SecondsSinceStart()
{
  return std::chrono::duration<float>(std::chrono::steady_clock::now() - g_clock_start).count();
}

} // namespace Logger

#define VEMUX_LOG_WRAPPER(name, level, color)               \
  void name(const char* format, ...)                        \
  {                                                         \
    va_list ap;                                             \
    va_start(ap, format);                                   \
    Logger::WriteFormattedV(level, color, format, ap);      \
    va_end(ap);                                             \
  }

VEMUX_LOG_WRAPPER(LogInfo, 3, 0)
VEMUX_LOG_WRAPPER(LogWarning, 3, 16)
VEMUX_LOG_WRAPPER(LogError, 3, 12)
VEMUX_LOG_WRAPPER(LogVerbose, 4, 0)
VEMUX_LOG_WRAPPER(LogVerboseWarning, 4, 16)
VEMUX_LOG_WRAPPER(LogDetailError, 4, 12)

void LogInfoColoured(LogColor color, const char* format, ...)
{
  va_list ap;
  va_start(ap, format);
  Logger::WriteFormattedV(3, color, format, ap);
  va_end(ap);
}

void LogVerboseColoured(LogColor color, const char* format, ...)
{
  va_list ap;
  va_start(ap, format);
  Logger::WriteFormattedV(4, color, format, ap);
  va_end(ap);
}
