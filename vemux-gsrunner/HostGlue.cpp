// The host services that the core calls back into and that a front end would normally provide.
// None shows a dialog: every report ends in the log.
#include "common/Assertions.h"
#include "common/Logger.h"
#include "common/ProgressCallback.h"
#include "vemux/GS/Renderers/Common/WindowInfo.h"
#include "vemux/Host/HostServices.h"
#include "vemux/VM/VMManager.h"

namespace {

constexpr LogLevel kErrorLevel = 1;
constexpr LogLevel kInfoLevel = 3;
constexpr LogColor kInfoColor = 10;
constexpr LogColor kErrorColor = 12;

void LogReport(LogLevel level, LogColor color, std::string_view service, std::string_view title,
               std::string_view message)
{
  if (message.empty())
    return;
  if (title.empty())
    Logger::FormatAndWrite(level, color, "{}: {}", service, message);
  else
    Logger::FormatAndWrite(level, color, "{}: {}: {}", service, title, message);
}

}  // namespace

void Host::ReportInfoAsync(std::string_view title, std::string_view message)
{
  LogReport(kInfoLevel, kInfoColor, "ReportInfoAsync", title, message);
}

void Host::ReportErrorAsync(std::string_view title, std::string_view message)
{
  LogReport(kErrorLevel, kErrorColor, "ReportErrorAsync", title, message);
}

// The library has no CPU thread to run work on. When the assertion report returns, the work is
// dropped with the callable.
void Host::RunOnCPUThread(std::function<void()> function, bool block)
{
  // Only a host that runs the CPU-thread loop takes work; the library's own host does not.
  if (!VMManager::PostToCpuThread(std::move(function), block))
    ReportAssertionFailure(__FILE__, __LINE__, "Host::RunOnCPUThread", "Not implemented");
}

void Host::RequestVMStop()
{
  VMManager::ChangeVMState(VMState::Stopping);
}

std::unique_ptr<ProgressCallback> Host::MakeNullProgress()
{
  return NullProgressCallbacks::Create();
}

std::string Host::ReadClipboardText()
{
  return {};
}

WindowInfo Host::DescribeHostWindow()
{
  return WindowInfo{};
}

void Host::OpenFileSelectorStub(std::string_view /*title*/, bool /*select_folder*/, FileSelectorCallback callback,
                                FileSelectorFilters /*filters*/)
{
  callback(std::string());
}

// Both jobs of this hook are idle in the library: nothing sets a frame-dump prefix, so no dump
// screenshot is ever requested, and no one reads running totals of the GS performance counters.
void Host::BeforePresentFrame()
{
}

// The collection of performance metrics is never switched on in the library.
void Host::TallyPerformanceMetrics()
{
}
