#include "common/emitter/Failure.h"

#include "common/Assertions.h"

#include <cstdlib>

namespace x86Emitter {

void StopEmitting(const char* file, int line, const char* function, const char* message)
{
  ReportAssertionFailure(file, line, function, message);
  std::abort();
}

} // namespace x86Emitter
