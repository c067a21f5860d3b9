#include "vemux/Host.h"

#include "common/Logger.h"

// Errors are not shown in a dialog: they end in the log.
void Host::ReportErrorAsync(std::string_view title, std::string_view message)
{
  constexpr LogLevel kErrorLevel = 1;
  constexpr LogColor kErrorColor = 12;
  if (message.empty())
    return;
  if (title.empty())
    Logger::FormatAndWrite(kErrorLevel, kErrorColor, "ReportErrorAsync: {}", message);
  else
    Logger::FormatAndWrite(kErrorLevel, kErrorColor, "ReportErrorAsync: {}: {}", title, message);
}
