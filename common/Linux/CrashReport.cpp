#include "common/CrashReport.h"

#include "common/Linux/DebuggerOutput.h"
#include "common/Linux/WriteAll.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

// Where crash files go; empty means the working directory. Nothing in the library sets it.
const std::string g_report_directory;

std::string ReportFileName(const char* extension)
{
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  tm local;
  localtime_r(&now.tv_sec, &local);
  char name[1024];
  std::snprintf(name, sizeof(name), "%s%scrash-%04u-%02u-%02u-%02u-%02u-%02u-%03u.%s", g_report_directory.c_str(),
                g_report_directory.empty() ? "" : "/", static_cast<unsigned>(local.tm_year + 1900),
                static_cast<unsigned>(local.tm_mon + 1), static_cast<unsigned>(local.tm_mday),
                static_cast<unsigned>(local.tm_hour), static_cast<unsigned>(local.tm_min),
                static_cast<unsigned>(local.tm_sec), static_cast<unsigned>(now.tv_nsec / 1000000), extension);
  return name;
}

// Each stack line goes to the file (when it opened) and to the debugger output.
void WriteStack(int fd)
{
  void* frames[128];
  const int count = backtrace(frames, 128);
  char** symbols = backtrace_symbols(frames, count);
  for (int i = 0; i < count; i++)
  {
    // A frame reads "module(symbol+offset) [address]"; the module offset suits addr2line.
    char line[1024];
    if (symbols)
      std::snprintf(line, sizeof(line), "#%-2d %s\n", i, symbols[i]);
    else
      std::snprintf(line, sizeof(line), "#%-2d [%p]\n", i, frames[i]);
    DebuggerOutput::Write(line);
    if (fd >= 0)
      WriteAllToFd(fd, line);
  }
  std::free(symbols);
}

} // namespace

namespace CrashReport {

void WriteFromAssertion()
{
  WriteReportFiles(nullptr);
}

void WriteReportFiles(const ExceptionInfo* info)
{
  // A text file that cannot be created skips the file lines; the stack still goes to the
  // debugger output.
  const std::string path = ReportFileName("txt");
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);

  if (fd >= 0)
  {
    if (info)
    {
      char line[128];
      // The address as sixteen hexadecimal digits: glibc's %p would add a second "0x".
      std::snprintf(line, sizeof(line), "Exception 0x%08X at 0x%016" PRIXPTR "\n", info->code,
                    reinterpret_cast<uintptr_t>(info->address));
      WriteAllToFd(fd, line);
    }
    // Linux has no minidump writer, so that step always fails, as it does where no debug-help
    // library is loaded; no dump file is created.
    WriteAllToFd(fd, "Failed to write minidump file.\n");
  }
  WriteStack(fd);
  if (fd >= 0)
    close(fd);
}

} // namespace CrashReport
