#pragma once

#include <cstdint>

// Text crash reports with a stack trace, written to the working directory as
// "crash-YYYY-MM-DD-HH-MM-SS-mmm.txt" (local time). No minidump is written on Linux.
namespace CrashReport {

// What faulted, for reports that come from a fault rather than an assertion.
struct ExceptionInfo
{
  uint32_t code;
  const void* address;
};

void WriteFromAssertion();
// `info` may be null.
void WriteReportFiles(const ExceptionInfo* info);

} // namespace CrashReport
