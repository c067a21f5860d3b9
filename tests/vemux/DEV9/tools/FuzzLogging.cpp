// The fuzz target is built apart from the common library: its log lines go nowhere.
#include "common/Logger.h"

void LogError(const char*, ...) {}
