#include "vemux/x86/CompileState.h"

EeInstUsage* recCurrentUsage = nullptr;
uint32_t recCompilePc = 0;
bool recPcFlushed = false;
bool recCodeFlushed = false;
int recBranchKind = 0;

uint64_t eeRecConstValues[32] = {};
uint32_t eeRecConstMask = 1;
uint32_t eeRecConstFlushed = 1;

uint32_t iopRecConstValues[32] = {};
uint32_t iopRecConstMask = 1;
uint32_t iopRecConstFlushed = 1;
