#include "vemux/Host/Host.h"

#include "common/TextUtil.h"
#include "vemux/Host/HostServices.h"

#include <cstdarg>

void Host::ReportErrorPrintf(std::string_view title, const char* format, ...)
{
  va_list ap;
  va_start(ap, format);
  const std::string message = TextUtil::FormatToStringV(format, ap);
  va_end(ap);
  ReportErrorAsync(title, message);
}
