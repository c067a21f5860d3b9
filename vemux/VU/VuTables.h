// The instruction and register-use tables of both units. Every body takes no argument and works
// on its unit's register file through `code`; every register-use entry fills a record the caller
// has zeroed. Unassigned slots hold DoNothing (operations) or the empty analysis.
#pragma once

#include <array>
#include <cstddef>

struct VuRegUse;

using VuOp = void (*)();
using VuRegUseOp = void (*)(VuRegUse* use);
template <size_t N>
using VuOps = std::array<VuOp, N>;
template <size_t N>
using VuRegUseOps = std::array<VuRegUseOp, N>;

// By bits 0-5 of the upper word: entries 0-47 the primary members, 48-59 empty, 60-63 the
// FD-group dispatchers.
extern const VuOps<64> vu0UpperTable;
extern const VuOps<64> vu1UpperTable;
// The dispatchers (upper entries 60-63) and their sub-tables FD_00 to FD_11, by sub-op (bits
// 6-10).
extern const VuOps<4> vu0UpperFdDispatch;
extern const VuOps<4> vu1UpperFdDispatch;
extern const std::array<VuOps<32>, 4> vu0UpperFdTables;
extern const std::array<VuOps<32>, 4> vu1UpperFdTables;

// By bits 25-31 of the lower word. The lower instruction set fills these; until then each slot
// holds DoNothing.
extern VuOps<128> vu0LowerTable;
extern VuOps<128> vu1LowerTable;

// Register-use analysis, slot for slot like the operation tables: upper by bits 0-5 (60-63 lead
// to the special tables by bits 6-10), lower by bits 25-31 (64 leads to the special table by bits
// 0-5, whose entries 60-63 lead to the group tables by bits 6-10).
extern const VuRegUseOps<64> vu0RegUseUpperTable;
extern const VuRegUseOps<64> vu1RegUseUpperTable;
extern const std::array<VuRegUseOps<32>, 4> vu0RegUseUpperSpecialTables;
extern const std::array<VuRegUseOps<32>, 4> vu1RegUseUpperSpecialTables;
extern const VuRegUseOps<128> vu0RegUseLowerTable;
extern const VuRegUseOps<128> vu1RegUseLowerTable;
extern const VuRegUseOps<64> vu0RegUseLowerSpecialTable;
extern const VuRegUseOps<64> vu1RegUseLowerSpecialTable;
extern const std::array<VuRegUseOps<32>, 4> vu0RegUseLowerGroupTables;
extern const std::array<VuRegUseOps<32>, 4> vu1RegUseLowerGroupTables;
