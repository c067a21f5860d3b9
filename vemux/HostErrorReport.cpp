#include "vemux/Host.h"

#include "common/TextUtil.h"
#include "vemux/HostServices.h"

#include <cstdarg>

void Host::ReportErrorPrintf(std::string_view title, const char* format, ...)
{
  va_list ap;
  va_start(ap, format);
  const std::string message = TextUtil::FormatToStringV(format, ap);
  va_end(ap);
  ReportErrorAsync(title, message);
}
