#pragma once

#include <fmt/core.h>

#include <cstdarg>
#include <cstdint>
#include <string>
#include <string_view>

// Message level, and a sink's threshold: 1 error, 2 warning, 3 information, 4 detail. A sink
// writes a message when its level is at least the message's; 0 or less turns a sink off, 5
// admits everything.
using LogLevel = int32_t;
// An index 0-20 into the console colour sequences; not range-checked.
using LogColor = int32_t;

// The process-wide log writer. Each line goes to up to three sinks with their own levels: the
// console (standard output, or standard error for levels 1 and 2, with colour sequences), the
// debugger output (see common/Linux/DebuggerOutput.h) and a log file. All start off.
namespace Logger {

// Compare with this before building a costly message.
LogLevel HighestSinkLevel();

void WriteText(LogLevel level, LogColor color, std::string_view text);
void WriteFormattedV(LogLevel level, LogColor color, const char* format, va_list ap)
  __attribute__((format(printf, 3, 0)));
void FormatAndWrite(LogLevel level, LogColor color, fmt::string_view format, fmt::format_args args);
template <typename... Args>
void FormatAndWrite(LogLevel level, LogColor color, fmt::format_string<Args...> format, Args&&... args)
{
  if (level <= HighestSinkLevel())
    FormatAndWrite(level, color, fmt::string_view(format), fmt::format_args(fmt::make_format_args(args...)));
}
// Splits the text at line feeds and writes each line to the sinks that admit the level.
void DispatchToSinks(LogLevel level, LogColor color, std::string_view text);

void SetConsoleSinkLevel(LogLevel level);
// Console lines carry their colour's escape codes only where their stream is a terminal, so that a
// console redirected into a file holds plain text; off (every line coloured) by default.
void SetConsoleColourOnTerminalsOnly(bool only);
void SetDebuggerSinkLevel(LogLevel level);
// Opens (or keeps, for the same path) the log file; an empty path or a level of 0 closes it.
// True when a file is open and the level is above 0.
bool SetFileSink(LogLevel level, std::string path);
// The "[seconds] " prefix of console and file lines.
void EnableTimestamps(bool enabled);
bool IsConsoleSinkOn();
bool IsFileSinkOn();
float SecondsSinceStart();

} // namespace Logger

// printf-style wrappers with a fixed level and colour.
void LogInfo(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogInfoColoured(LogColor color, const char* format, ...) __attribute__((format(printf, 2, 3)));
void LogVerbose(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogVerboseWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogDetailError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogVerboseColoured(LogColor color, const char* format, ...) __attribute__((format(printf, 2, 3)));
