#include "platform/posix/ErrorText.h"

#include <cstring>

namespace posix {

std::string describeError(int errorCode)
{
  const char* name = ::strerrorname_np(errorCode);
  char buffer[256];
  const char* description = ::strerror_r(errorCode, buffer, sizeof(buffer));
  return (name ? std::string(name) : "errno " + std::to_string(errorCode)) + " (" + description + ")";
}

}  // namespace posix
