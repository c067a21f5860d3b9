#pragma once

// The x86-64 code emitter: free functions that append encoded instructions at this thread's code
// pointer, for the recompilers.
#include "common/emitter/Address.h"
#include "common/emitter/Calls.h"
#include "common/emitter/CodePosition.h"
#include "common/emitter/Frames.h"
#include "common/emitter/GeneralForms.h"
#include "common/emitter/InstructionKinds.h"
#include "common/emitter/JitCall.h"
#include "common/emitter/Jumps.h"
#include "common/emitter/Registers.h"
#include "common/emitter/simd/SimdForms.h"
#include "common/emitter/simd/SimdRecords.h"
#include "common/emitter/simd/SimdVex.h"
