#include "vemux/EE/EeOpcodes.h"

#include "vemux/EE/EeDataCache.h"
#include "vemux/EE/EeInterpreterBodies.h"
#include "vemux/EE/EeRegisters.h"

#include "common/Logger.h"

#include <array>
#include <cstddef>

namespace {

using Body = void(VEMUX_JIT_CALL*)();
using Getter = const EeOpcodeRecord&(VEMUX_JIT_CALL*)(uint32_t);

// The COP0, FPU and multimedia instructions, other than MADD and MADDU, have no bodies in this
// build yet: their records say so in the log and change nothing.
VEMUX_JIT_CALL void NotInThisBuild()
{
  LogError("The EE instruction %s (0x%08x) is not available in this build", eeCurrentOpcode().name, eeCpuRegs.code);
}

template <size_t N>
constexpr EeOpcodeRecord Op(const char (&name)[N], uint32_t cycles, Body body, uint32_t flags = 0)
{
  static_assert(N <= 16, "mnemonics are at most 15 characters");
  EeOpcodeRecord record{};
  for (size_t i = 0; i + 1 < N; ++i)
    record.name[i] = name[i];
  record.cycles = cycles;
  record.flags = flags;
  record.interpret = body;
  return record;
}

template <size_t N>
constexpr EeOpcodeRecord Selector(const char (&name)[N], Getter getter)
{
  EeOpcodeRecord record = Op(name, 0, nullptr);
  record.subTable = getter;
  return record;
}

template <size_t N>
constexpr EeOpcodeRecord Later(const char (&name)[N], uint32_t cycles, uint32_t flags = 0)
{
  return Op(name, cycles, NotInThisBuild, flags);
}

template <size_t Slots>
using Table = std::array<EeOpcodeRecord, Slots>;

template <size_t Slots>
constexpr Table<Slots> Filled(const EeOpcodeRecord& unknown)
{
  Table<Slots> table{};
  for (EeOpcodeRecord& record : table)
    record = unknown;
  return table;
}

using namespace EeInterpreter;
namespace F = EeOpcodeFlags;

constexpr EeOpcodeRecord kUnknown = Op("Unknown", 9, Unknown);
constexpr EeOpcodeRecord kMmiUnknown = Op("MMI_Unknown", 9, MMI_Unknown);
constexpr EeOpcodeRecord kCop0Unknown = Op("COP0_Unknown", 9, COP0_Unknown);
constexpr EeOpcodeRecord kCop1Unknown = Op("COP1_Unknown", 9, COP1_Unknown);

constexpr Table<64> kMain = [] {
  Table<64> t = Filled<64>(kUnknown);
  t[0] = Selector("SPECIAL", eeOpcodeSpecial);
  t[1] = Selector("REGIMM", eeOpcodeRegimm);
  t[2] = Op("J", 9, J, 0x408);
  t[3] = Op("JAL", 9, JAL, 0x1408);
  t[4] = Op("BEQ", 11, BEQ, 0x411);
  t[5] = Op("BNE", 11, BNE, 0x412);
  t[6] = Op("BLEZ", 11, BLEZ, 0x413);
  t[7] = Op("BGTZ", 11, BGTZ, 0x414);
  t[8] = Op("ADDI", 9, ADDI, 0x20010);
  t[9] = Op("ADDIU", 9, ADDIU, 0x20010);
  t[10] = Op("SLTI", 9, SLTI);
  t[11] = Op("SLTIU", 9, SLTIU);
  t[12] = Op("ANDI", 9, ANDI);
  t[13] = Op("ORI", 9, ORI);
  t[14] = Op("XORI", 9, XORI);
  t[15] = Op("LUI", 9, LUI);
  t[16] = Selector("COP0", eeOpcodeCop0);
  t[17] = Selector("COP1", eeOpcodeCop1);
  t[18] = Op("COP2", 9, COP2);
  t[20] = Op("BEQL", 11, BEQL, 0x2411);
  t[21] = Op("BNEL", 11, BNEL, 0x2412);
  t[22] = Op("BLEZL", 11, BLEZL, 0x2413);
  t[23] = Op("BGTZL", 11, BGTZL, 0x2414);
  t[24] = Op("DADDI", 9, DADDI, 0x60010);
  t[25] = Op("DADDIU", 9, DADDIU, 0x60010);
  t[26] = Op("LDL", 14, LDL, 0x84104);
  t[27] = Op("LDR", 14, LDR, 0x104104);
  t[28] = Selector("MMI", eeOpcodeMmi);
  t[30] = Op("LQ", 14, LQ, 0x4105);
  t[31] = Op("SQ", 14, SQ, 0x4205);
  t[32] = Op("LB", 14, LB, 0x4101);
  t[33] = Op("LH", 14, LH, 0x4102);
  t[34] = Op("LWL", 14, LWL, 0x84103);
  t[35] = Op("LW", 14, LW, 0x4103);
  t[36] = Op("LBU", 14, LBU, 0x4101);
  t[37] = Op("LHU", 14, LHU, 0x4102);
  t[38] = Op("LWR", 14, LWR, 0x104103);
  t[39] = Op("LWU", 14, LWU, 0x4103);
  t[40] = Op("SB", 14, SB, 0x4201);
  t[41] = Op("SH", 14, SH, 0x4202);
  t[42] = Op("SWL", 14, SWL, 0x84203);
  t[43] = Op("SW", 14, SW, 0x4203);
  t[44] = Op("SDL", 14, SDL, 0x84204);
  t[45] = Op("SDR", 14, SDR, 0x104204);
  t[46] = Op("SWR", 14, SWR, 0x104203);
  t[47] = Op("CACHE", 9, CACHE);
  t[49] = Later("LWC1", 14, 0x4103);
  t[51] = Op("PREF", 9, PREF);
  t[54] = Op("LQC2", 14, LQC2, 0x4105);
  t[55] = Op("LD", 14, LD, 0x4104);
  t[57] = Later("SWC1", 14, 0x4203);
  t[62] = Op("SQC2", 14, SQC2, 0x4205);
  t[63] = Op("SD", 14, SD, 0x4204);
  return t;
}();

constexpr Table<64> kSpecial = [] {
  Table<64> t = Filled<64>(kUnknown);
  t[0] = Op("SLL", 9, SLL);
  t[2] = Op("SRL", 9, SRL);
  t[3] = Op("SRA", 9, SRA);
  t[4] = Op("SLLV", 9, SLLV);
  t[6] = Op("SRLV", 9, SRLV);
  t[7] = Op("SRAV", 9, SRAV);
  t[8] = Op("JR", 9, JR, 0x428);
  t[9] = Op("JALR", 9, JALR, 0x1428);
  t[10] = Op("MOVZ", 9, MOVZ, 0x20021);
  t[11] = Op("MOVN", 9, MOVN, 0x20022);
  t[12] = Op("SYSCALL", 9, SYSCALL, F::SystemCall);
  t[13] = Op("BREAK", 9, BREAK);
  t[15] = Op("SYNC", 9, SYNC);
  t[16] = Op("MFHI", 9, MFHI);
  t[17] = Op("MTHI", 9, MTHI);
  t[18] = Op("MFLO", 9, MFLO);
  t[19] = Op("MTLO", 9, MTLO);
  t[20] = Op("DSLLV", 9, DSLLV);
  t[22] = Op("DSRLV", 9, DSRLV);
  t[23] = Op("DSRAV", 9, DSRAV);
  t[24] = Op("MULT", 16, MULT);
  t[25] = Op("MULTU", 16, MULTU);
  t[26] = Op("DIV", 112, DIV);
  t[27] = Op("DIVU", 112, DIVU);
  t[32] = Op("ADD", 9, ADD, 0x20008);
  t[33] = Op("ADDU", 9, ADDU, 0x20008);
  t[34] = Op("SUB", 9, SUB, 0x20018);
  t[35] = Op("SUBU", 9, SUBU, 0x20018);
  t[36] = Op("AND", 9, AND);
  t[37] = Op("OR", 9, OR);
  t[38] = Op("XOR", 9, XOR);
  t[39] = Op("NOR", 9, NOR);
  t[40] = Op("MFSA", 9, MFSA);
  t[41] = Op("MTSA", 9, MTSA);
  t[42] = Op("SLT", 9, SLT);
  t[43] = Op("SLTU", 9, SLTU);
  t[44] = Op("DADD", 9, DADD, 0x60008);
  t[45] = Op("DADDU", 9, DADDU, 0x60008);
  t[46] = Op("DSUB", 9, DSUB, 0x60018);
  t[47] = Op("DSUBU", 9, DSUBU, 0x60018);
  t[48] = Op("TGE", 11, TGE);
  t[49] = Op("TGEU", 11, TGEU);
  t[50] = Op("TLT", 11, TLT);
  t[51] = Op("TLTU", 11, TLTU);
  t[52] = Op("TEQ", 11, TEQ);
  t[54] = Op("TNE", 11, TNE);
  t[56] = Op("DSLL", 9, DSLL);
  t[58] = Op("DSRL", 9, DSRL);
  t[59] = Op("DSRA", 9, DSRA);
  t[60] = Op("DSLL32", 9, DSLL32);
  t[62] = Op("DSRL32", 9, DSRL32);
  t[63] = Op("DSRA32", 9, DSRA32);
  return t;
}();

constexpr Table<32> kRegimm = [] {
  Table<32> t = Filled<32>(kUnknown);
  t[0] = Op("BLTZ", 11, BLTZ, 0x415);
  t[1] = Op("BGEZ", 11, BGEZ, 0x416);
  t[2] = Op("BLTZL", 11, BLTZL, 0x2415);
  t[3] = Op("BGEZL", 11, BGEZL, 0x2416);
  t[8] = Op("TGEI", 11, TGEI);
  t[9] = Op("TGEIU", 11, TGEIU);
  t[10] = Op("TLTI", 11, TLTI);
  t[11] = Op("TLTIU", 11, TLTIU);
  t[12] = Op("TEQI", 11, TEQI);
  t[14] = Op("TNEI", 11, TNEI);
  t[16] = Op("BLTZAL", 11, BLTZAL, 0x1415);
  t[17] = Op("BGEZAL", 11, BGEZAL, 0x1416);
  t[18] = Op("BLTZALL", 11, BLTZALL, 0x3415);
  t[19] = Op("BGEZALL", 11, BGEZALL, 0x3416);
  t[24] = Op("MTSAB", 9, MTSAB);
  t[25] = Op("MTSAH", 9, MTSAH);
  return t;
}();

constexpr Table<64> kMmi = [] {
  Table<64> t = Filled<64>(kMmiUnknown);
  t[0] = Op("MADD", 16, MADD);
  t[1] = Op("MADDU", 16, MADDU);
  t[4] = Later("PLZCW", 14);
  t[8] = Selector("MMI0", eeOpcodeMmi0);
  t[9] = Selector("MMI2", eeOpcodeMmi2);
  t[16] = Later("MFHI1", 9);
  t[17] = Later("MTHI1", 9);
  t[18] = Later("MFLO1", 9);
  t[19] = Later("MTLO1", 9);
  t[24] = Later("MULT1", 16);
  t[25] = Later("MULTU1", 16);
  t[26] = Later("DIV1", 112);
  t[27] = Later("DIVU1", 112);
  t[32] = Later("MADD1", 16);
  t[33] = Later("MADDU1", 16);
  t[40] = Selector("MMI1", eeOpcodeMmi1);
  t[41] = Selector("MMI3", eeOpcodeMmi3);
  t[48] = Later("PMFHL", 14);
  t[49] = Later("PMTHL", 14);
  t[52] = Later("PSLLH", 14);
  t[54] = Later("PSRLH", 14);
  t[55] = Later("PSRAH", 14);
  t[60] = Later("PSLLW", 14);
  t[62] = Later("PSRLW", 14);
  t[63] = Later("PSRAW", 14);
  return t;
}();

constexpr Table<32> kMmi0 = [] {
  Table<32> t = Filled<32>(kMmiUnknown);
  t[0] = Later("PADDW", 14);
  t[1] = Later("PSUBW", 14);
  t[2] = Later("PCGTW", 14);
  t[3] = Later("PMAXW", 14);
  t[4] = Later("PADDH", 14);
  t[5] = Later("PSUBH", 14);
  t[6] = Later("PCGTH", 14);
  t[7] = Later("PMAXH", 14);
  t[8] = Later("PADDB", 14);
  t[9] = Later("PSUBB", 14);
  t[10] = Later("PCGTB", 14);
  t[16] = Later("PADDSW", 14);
  t[17] = Later("PSUBSW", 14);
  t[18] = Later("PEXTLW", 14);
  t[19] = Later("PPACW", 14);
  t[20] = Later("PADDSH", 14);
  t[21] = Later("PSUBSH", 14);
  t[22] = Later("PEXTLH", 14);
  t[23] = Later("PPACH", 14);
  t[24] = Later("PADDSB", 14);
  t[25] = Later("PSUBSB", 14);
  t[26] = Later("PEXTLB", 14);
  t[27] = Later("PPACB", 14);
  t[30] = Later("PEXT5", 14);
  t[31] = Later("PPAC5", 14);
  return t;
}();

constexpr Table<32> kMmi1 = [] {
  Table<32> t = Filled<32>(kMmiUnknown);
  t[1] = Later("PABSW", 14);
  t[2] = Later("PCEQW", 14);
  t[3] = Later("PMINW", 14);
  t[4] = Later("PADSBH", 14);
  t[5] = Later("PABSH", 14);
  t[6] = Later("PCEQH", 14);
  t[7] = Later("PMINH", 14);
  t[10] = Later("PCEQB", 14);
  t[16] = Later("PADDUW", 14);
  t[17] = Later("PSUBUW", 14);
  t[18] = Later("PEXTUW", 14);
  t[20] = Later("PADDUH", 14);
  t[21] = Later("PSUBUH", 14);
  t[22] = Later("PEXTUH", 14);
  t[24] = Later("PADDUB", 14);
  t[25] = Later("PSUBUB", 14);
  t[26] = Later("PEXTUB", 14);
  t[27] = Later("QFSRV", 14);
  return t;
}();

constexpr Table<32> kMmi2 = [] {
  Table<32> t = Filled<32>(kMmiUnknown);
  t[0] = Later("PMADDW", 24);
  t[2] = Later("PSLLVW", 14);
  t[3] = Later("PSRLVW", 14);
  t[4] = Later("PMSUBW", 24);
  t[8] = Later("PMFHI", 24);
  t[9] = Later("PMFLO", 24);
  t[10] = Later("PINTH", 14);
  t[12] = Later("PMULTW", 24);
  t[13] = Later("PDIVW", 176);
  t[14] = Later("PCPYLD", 14);
  t[16] = Later("PMADDH", 24);
  t[17] = Later("PHMADH", 24);
  t[18] = Later("PAND", 14);
  t[19] = Later("PXOR", 14);
  t[20] = Later("PMSUBH", 24);
  t[21] = Later("PHMSBH", 24);
  t[26] = Later("PEXEH", 14);
  t[27] = Later("PREVH", 14);
  t[28] = Later("PMULTH", 24);
  t[29] = Later("PDIVBW", 176);
  t[30] = Later("PEXEW", 14);
  t[31] = Later("PROT3W", 14);
  return t;
}();

constexpr Table<32> kMmi3 = [] {
  Table<32> t = Filled<32>(kMmiUnknown);
  t[0] = Later("PMADDUW", 24);
  t[3] = Later("PSRAVW", 14);
  t[8] = Later("PMTHI", 14);
  t[9] = Later("PMTLO", 14);
  t[10] = Later("PINTEH", 14);
  t[12] = Later("PMULTUW", 24);
  t[13] = Later("PDIVUW", 176);
  t[14] = Later("PCPYUD", 14);
  t[18] = Later("POR", 14);
  t[19] = Later("PNOR", 14);
  t[26] = Later("PEXCH", 14);
  t[27] = Later("PCPYH", 14);
  t[30] = Later("PEXCW", 14);
  return t;
}();

constexpr Table<32> kCop0 = [] {
  Table<32> t = Filled<32>(kCop0Unknown);
  t[0] = Later("MFC0", 7);
  t[4] = Later("MTC0", 7);
  t[8] = Selector("COP0_BC0", eeOpcodeCop0Bc0);
  t[16] = Selector("COP0_C0", eeOpcodeCop0C0);
  return t;
}();

constexpr Table<4> kCop0Bc0 = {
  Later("BC0F", 11, 0x441),
  Later("BC0T", 11, 0x442),
  Later("BC0FL", 11, 0x2441),
  Later("BC0TL", 11, 0x2442),
};

constexpr Table<64> kCop0C0 = [] {
  Table<64> t = Filled<64>(kCop0Unknown);
  t[1] = Later("TLBR", 7);
  t[2] = Later("TLBWI", 7);
  t[6] = Later("TLBWR", 7);
  t[8] = Later("TLBP", 7);
  t[24] = Later("ERET", 7, F::ExceptionReturn);
  t[56] = Later("EI", 7);
  t[57] = Later("DI", 7);
  return t;
}();

constexpr Table<32> kCop1 = [] {
  Table<32> t = Filled<32>(kCop1Unknown);
  t[0] = Later("MFC1", 7);
  t[2] = Later("CFC1", 7);
  t[4] = Later("MTC1", 7);
  t[6] = Later("CTC1", 7);
  t[8] = Selector("COP1_BC1", eeOpcodeCop1Bc1);
  t[16] = Selector("COP1_S", eeOpcodeCop1S);
  t[20] = Selector("COP1_W", eeOpcodeCop1W);
  return t;
}();

constexpr Table<32> kCop1Bc1 = [] {
  Table<32> t = Filled<32>(kCop1Unknown);
  t[0] = Later("BC1F", 11, 0x431);
  t[1] = Later("BC1T", 11, 0x432);
  t[2] = Later("BC1FL", 11, 0x2431);
  t[3] = Later("BC1TL", 11, 0x2432);
  return t;
}();

constexpr Table<64> kCop1S = [] {
  Table<64> t = Filled<64>(kCop1Unknown);
  t[0] = Later("ADD_S", 7);
  t[1] = Later("SUB_S", 7);
  t[2] = Later("MUL_S", 32);
  t[3] = Later("DIV_S", 48);
  t[4] = Later("SQRT_S", 48);
  t[5] = Later("ABS_S", 7);
  t[6] = Later("MOV_S", 7);
  t[7] = Later("NEG_S", 7);
  t[22] = Later("RSQRT_S", 64);
  t[24] = Later("ADDA_S", 7);
  t[25] = Later("SUBA_S", 7);
  t[26] = Later("MULA_S", 32);
  t[28] = Later("MADD_S", 32);
  t[29] = Later("MSUB_S", 32);
  t[30] = Later("MADDA_S", 32);
  t[31] = Later("MSUBA_S", 32);
  t[36] = Later("CVT_W", 7);
  t[40] = Later("MAX_S", 7);
  t[41] = Later("MIN_S", 7);
  t[48] = Later("C_F", 7);
  t[50] = Later("C_EQ", 7);
  t[52] = Later("C_LT", 7);
  t[54] = Later("C_LE", 7);
  return t;
}();

constexpr Table<64> kCop1W = [] {
  Table<64> t = Filled<64>(kCop1Unknown);
  t[32] = Later("CVT_S", 7);
  return t;
}();

} // namespace

VEMUX_JIT_CALL const EeOpcodeRecord& eeOpcodeMain(uint32_t instruction)
{
  return kMain[instruction >> 26];
}

VEMUX_JIT_CALL const EeOpcodeRecord& eeOpcodeSpecial(uint32_t instruction)
{
  return kSpecial[instruction & 0x3F];
}

VEMUX_JIT_CALL const EeOpcodeRecord& eeOpcodeRegimm(uint32_t instruction)
{
  return kRegimm[(instruction >> 16) & 0x1F];
}

VEMUX_JIT_CALL const EeOpcodeRecord& eeOpcodeMmi(uint32_t instruction)
{
  return kMmi[instruction & 0x3F];
}

VEMUX_JIT_CALL const EeOpcodeRecord& eeOpcodeMmi0(uint32_t instruction)
{
  return kMmi0[(instruction >> 6) & 0x1F];
}

VEMUX_JIT_CALL const EeOpcodeRecord& eeOpcodeMmi1(uint32_t instruction)
{
  return kMmi1[(instruction >> 6) & 0x1F];
}

VEMUX_JIT_CALL const EeOpcodeRecord& eeOpcodeMmi2(uint32_t instruction)
{
  return kMmi2[(instruction >> 6) & 0x1F];
}

VEMUX_JIT_CALL const EeOpcodeRecord& eeOpcodeMmi3(uint32_t instruction)
{
  return kMmi3[(instruction >> 6) & 0x1F];
}

VEMUX_JIT_CALL const EeOpcodeRecord& eeOpcodeCop0(uint32_t instruction)
{
  return kCop0[(instruction >> 21) & 0x1F];
}

VEMUX_JIT_CALL const EeOpcodeRecord& eeOpcodeCop0Bc0(uint32_t instruction)
{
  return kCop0Bc0[(instruction >> 16) & 3];
}

VEMUX_JIT_CALL const EeOpcodeRecord& eeOpcodeCop0C0(uint32_t instruction)
{
  return kCop0C0[instruction & 0x3F];
}

VEMUX_JIT_CALL const EeOpcodeRecord& eeOpcodeCop1(uint32_t instruction)
{
  return kCop1[(instruction >> 21) & 0x1F];
}

VEMUX_JIT_CALL const EeOpcodeRecord& eeOpcodeCop1Bc1(uint32_t instruction)
{
  return kCop1Bc1[(instruction >> 16) & 0x1F];
}

VEMUX_JIT_CALL const EeOpcodeRecord& eeOpcodeCop1S(uint32_t instruction)
{
  return kCop1S[instruction & 0x3F];
}

VEMUX_JIT_CALL const EeOpcodeRecord& eeOpcodeCop1W(uint32_t instruction)
{
  return kCop1W[instruction & 0x3F];
}

VEMUX_JIT_CALL const EeOpcodeRecord& eeLookupOpcode(uint32_t instruction)
{
  const EeOpcodeRecord* record = &kMain[instruction >> 26];
  while (record->subTable)
    record = &record->subTable(instruction);
  return *record;
}

VEMUX_JIT_CALL const EeOpcodeRecord& eeCurrentOpcode()
{
  return eeLookupOpcode(eeCpuRegs.code);
}
