// The console colours that messages of one kind share (indices into the logger's colour
// sequences).
#pragma once

#include "common/Logger.h"

inline constexpr LogColor kLogErrorColor = 12;
inline constexpr LogColor kLogWarningColor = 16;
