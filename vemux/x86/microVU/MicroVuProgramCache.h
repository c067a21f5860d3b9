// The program cache: per start address the compiled programs with the micro-memory ranges they
// were compiled from, and per block start the blocks keyed by pipeline state.
#pragma once

#include "common/emitter/JitCall.h"
#include "vemux/x86/microVU/MicroVuTypes.h"

#include <cstdint>

// The look-ups the entry stubs call: the host address at which the run starts.
void* VEMUX_JIT_CALL mVULookupProgram0(uint32_t startPc, uint32_t cycles);
void* VEMUX_JIT_CALL mVULookupProgram1(uint32_t startPc, uint32_t cycles);

MvuBlockNode* mVUFindBlock(MvuBlockList& list, const MvuPipelineState& state, MicroVuUnit& unit);
MvuBlockNode* mVUAddBlock(MvuBlockList& list, const MvuBlock& block, MicroVuUnit& unit);
// Opening starts (or reuses) a range at pc; closing ends the front range at pc and copies the bytes
// it covers into the current program.
void mVUMarkRange(MicroVuUnit& unit, uint32_t pc, bool opening);

void mVUFreeProgram(MicroVuUnit& unit, MvuProgram* program);
void mVUFreeAllPrograms(MicroVuUnit& unit);
// The reset's form: every program freed, the lists kept empty, the quick slots cleared.
void mVUEmptyProgramLists(MicroVuUnit& unit);

// Compiles the block at startPc (byte address) for `state` into the current program and returns
// its entry. The block compiler serves unless another is installed (nullptr puts it back).
using MvuBlockCompiler = void* (*)(MicroVuUnit& unit, uint32_t startPc, const MvuPipelineState& state);
void mVUSetBlockCompiler(MvuBlockCompiler compiler);
// Compiles through the installed compiler at codeNext (which then follows the block), keeping the
// thread's emitter position; once codeNext has passed codeEnd the block still compiles and the run
// ends at its first cycle check, so the after-run step resets the unit.
void* mVUCompileBlock(MicroVuUnit& unit, uint32_t startPc, const MvuPipelineState& state);
