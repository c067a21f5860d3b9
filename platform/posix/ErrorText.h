#pragma once

#include <string>

namespace posix {

// An errno value as its symbolic name and its description, "EACCES (Permission denied)"; a value
// without a name shows as its number.
std::string describeError(int errorCode);

}  // namespace posix
