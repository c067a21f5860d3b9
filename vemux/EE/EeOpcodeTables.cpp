#include "vemux/EE/EeOpcodes.h"

#include "vemux/EE/EeDataCache.h"
#include "vemux/EE/EeInterpreterBodies.h"
#include "vemux/EE/EeRegisters.h"
#include "vemux/debugger/EeDisasmPrinters.h"

#include <array>
#include <cstddef>

namespace {

using Body = void(VEMUX_JIT_CALL*)();
using Getter = const EeOpcodeRecord&(VEMUX_JIT_CALL*)(uint32_t);
using Printer = void (*)(std::string&);

template <size_t N>
constexpr EeOpcodeRecord Op(const char (&name)[N], uint32_t cycles, Body body, Printer printer, uint32_t flags = 0)
{
  static_assert(N <= 16, "mnemonics are at most 15 characters");
  EeOpcodeRecord record{};
  for (size_t i = 0; i + 1 < N; ++i)
    record.name[i] = name[i];
  record.cycles = cycles;
  record.flags = flags;
  record.interpret = body;
  record.disassemble = printer;
  return record;
}

template <size_t N>
constexpr EeOpcodeRecord Selector(const char (&name)[N], Getter getter)
{
  EeOpcodeRecord record = Op(name, 0, nullptr, nullptr);
  record.subTable = getter;
  return record;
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
namespace Flag = EeOpcodeFlags;

constexpr EeOpcodeRecord kUnknown = Op("Unknown", 9, Unknown, EeDisasm::Unknown);
constexpr EeOpcodeRecord kMmiUnknown = Op("MMI_Unknown", 9, MMI_Unknown, EeDisasm::MMI_Unknown);
constexpr EeOpcodeRecord kCop0Unknown = Op("COP0_Unknown", 9, COP0_Unknown, EeDisasm::COP0_Unknown);
constexpr EeOpcodeRecord kCop1Unknown = Op("COP1_Unknown", 9, COP1_Unknown, EeDisasm::COP1_Unknown);

constexpr Table<64> kMain = [] {
  Table<64> t = Filled<64>(kUnknown);
  t[0] = Selector("SPECIAL", eeOpcodeSpecial);
  t[1] = Selector("REGIMM", eeOpcodeRegimm);
  t[2] = Op("J", 9, J, EeDisasm::J, 0x408);
  t[3] = Op("JAL", 9, JAL, EeDisasm::JAL, 0x1408);
  t[4] = Op("BEQ", 11, BEQ, EeDisasm::BEQ, 0x411);
  t[5] = Op("BNE", 11, BNE, EeDisasm::BNE, 0x412);
  t[6] = Op("BLEZ", 11, BLEZ, EeDisasm::BLEZ, 0x413);
  t[7] = Op("BGTZ", 11, BGTZ, EeDisasm::BGTZ, 0x414);
  t[8] = Op("ADDI", 9, ADDI, EeDisasm::ADDI, 0x20010);
  t[9] = Op("ADDIU", 9, ADDIU, EeDisasm::ADDIU, 0x20010);
  t[10] = Op("SLTI", 9, SLTI, EeDisasm::SLTI);
  t[11] = Op("SLTIU", 9, SLTIU, EeDisasm::SLTIU);
  t[12] = Op("ANDI", 9, ANDI, EeDisasm::ANDI);
  t[13] = Op("ORI", 9, ORI, EeDisasm::ORI);
  t[14] = Op("XORI", 9, XORI, EeDisasm::XORI);
  t[15] = Op("LUI", 9, LUI, EeDisasm::LUI);
  t[16] = Selector("COP0", eeOpcodeCop0);
  t[17] = Selector("COP1", eeOpcodeCop1);
  t[18] = Op("COP2", 9, COP2, PrintCop2);
  t[20] = Op("BEQL", 11, BEQL, EeDisasm::BEQL, 0x2411);
  t[21] = Op("BNEL", 11, BNEL, EeDisasm::BNEL, 0x2412);
  t[22] = Op("BLEZL", 11, BLEZL, EeDisasm::BLEZL, 0x2413);
  t[23] = Op("BGTZL", 11, BGTZL, EeDisasm::BGTZL, 0x2414);
  t[24] = Op("DADDI", 9, DADDI, EeDisasm::DADDI, 0x60010);
  t[25] = Op("DADDIU", 9, DADDIU, EeDisasm::DADDIU, 0x60010);
  t[26] = Op("LDL", 14, LDL, EeDisasm::LDL, 0x84104);
  t[27] = Op("LDR", 14, LDR, EeDisasm::LDR, 0x104104);
  t[28] = Selector("MMI", eeOpcodeMmi);
  t[30] = Op("LQ", 14, LQ, EeDisasm::LQ, 0x4105);
  t[31] = Op("SQ", 14, SQ, EeDisasm::SQ, 0x4205);
  t[32] = Op("LB", 14, LB, EeDisasm::LB, 0x4101);
  t[33] = Op("LH", 14, LH, EeDisasm::LH, 0x4102);
  t[34] = Op("LWL", 14, LWL, EeDisasm::LWL, 0x84103);
  t[35] = Op("LW", 14, LW, EeDisasm::LW, 0x4103);
  t[36] = Op("LBU", 14, LBU, EeDisasm::LBU, 0x4101);
  t[37] = Op("LHU", 14, LHU, EeDisasm::LHU, 0x4102);
  t[38] = Op("LWR", 14, LWR, EeDisasm::LWR, 0x104103);
  t[39] = Op("LWU", 14, LWU, EeDisasm::LWU, 0x4103);
  t[40] = Op("SB", 14, SB, EeDisasm::SB, 0x4201);
  t[41] = Op("SH", 14, SH, EeDisasm::SH, 0x4202);
  t[42] = Op("SWL", 14, SWL, EeDisasm::SWL, 0x84203);
  t[43] = Op("SW", 14, SW, EeDisasm::SW, 0x4203);
  t[44] = Op("SDL", 14, SDL, EeDisasm::SDL, 0x84204);
  t[45] = Op("SDR", 14, SDR, EeDisasm::SDR, 0x104204);
  t[46] = Op("SWR", 14, SWR, EeDisasm::SWR, 0x104203);
  t[47] = Op("CACHE", 9, CACHE, EeDisasm::CACHE);
  t[49] = Op("LWC1", 14, LWC1, EeDisasm::LWC1, 0x4103);
  t[51] = Op("PREF", 9, PREF, EeDisasm::PREF);
  t[54] = Op("LQC2", 14, LQC2, EeDisasm::LQC2, 0x4105);
  t[55] = Op("LD", 14, LD, EeDisasm::LD, 0x4104);
  t[57] = Op("SWC1", 14, SWC1, EeDisasm::SWC1, 0x4203);
  t[62] = Op("SQC2", 14, SQC2, EeDisasm::SQC2, 0x4205);
  t[63] = Op("SD", 14, SD, EeDisasm::SD, 0x4204);
  return t;
}();

constexpr Table<64> kSpecial = [] {
  Table<64> t = Filled<64>(kUnknown);
  t[0] = Op("SLL", 9, SLL, EeDisasm::SLL);
  t[2] = Op("SRL", 9, SRL, EeDisasm::SRL);
  t[3] = Op("SRA", 9, SRA, EeDisasm::SRA);
  t[4] = Op("SLLV", 9, SLLV, EeDisasm::SLLV);
  t[6] = Op("SRLV", 9, SRLV, EeDisasm::SRLV);
  t[7] = Op("SRAV", 9, SRAV, EeDisasm::SRAV);
  t[8] = Op("JR", 9, JR, EeDisasm::JR, 0x428);
  t[9] = Op("JALR", 9, JALR, EeDisasm::JALR, 0x1428);
  t[10] = Op("MOVZ", 9, MOVZ, EeDisasm::MOVZ, 0x20021);
  t[11] = Op("MOVN", 9, MOVN, EeDisasm::MOVN, 0x20022);
  t[12] = Op("SYSCALL", 9, SYSCALL, EeDisasm::SYSCALL, Flag::SystemCall);
  t[13] = Op("BREAK", 9, BREAK, EeDisasm::BREAK);
  t[15] = Op("SYNC", 9, SYNC, EeDisasm::SYNC);
  t[16] = Op("MFHI", 9, MFHI, EeDisasm::MFHI);
  t[17] = Op("MTHI", 9, MTHI, EeDisasm::MTHI);
  t[18] = Op("MFLO", 9, MFLO, EeDisasm::MFLO);
  t[19] = Op("MTLO", 9, MTLO, EeDisasm::MTLO);
  t[20] = Op("DSLLV", 9, DSLLV, EeDisasm::DSLLV);
  t[22] = Op("DSRLV", 9, DSRLV, EeDisasm::DSRLV);
  t[23] = Op("DSRAV", 9, DSRAV, EeDisasm::DSRAV);
  t[24] = Op("MULT", 16, MULT, EeDisasm::MULT);
  t[25] = Op("MULTU", 16, MULTU, EeDisasm::MULTU);
  t[26] = Op("DIV", 112, DIV, EeDisasm::DIV);
  t[27] = Op("DIVU", 112, DIVU, EeDisasm::DIVU);
  t[32] = Op("ADD", 9, ADD, EeDisasm::ADD, 0x20008);
  t[33] = Op("ADDU", 9, ADDU, EeDisasm::ADDU, 0x20008);
  t[34] = Op("SUB", 9, SUB, EeDisasm::SUB, 0x20018);
  t[35] = Op("SUBU", 9, SUBU, EeDisasm::SUBU, 0x20018);
  t[36] = Op("AND", 9, AND, EeDisasm::AND);
  t[37] = Op("OR", 9, OR, EeDisasm::OR);
  t[38] = Op("XOR", 9, XOR, EeDisasm::XOR);
  t[39] = Op("NOR", 9, NOR, EeDisasm::NOR);
  t[40] = Op("MFSA", 9, MFSA, EeDisasm::MFSA);
  t[41] = Op("MTSA", 9, MTSA, EeDisasm::MTSA);
  t[42] = Op("SLT", 9, SLT, EeDisasm::SLT);
  t[43] = Op("SLTU", 9, SLTU, EeDisasm::SLTU);
  t[44] = Op("DADD", 9, DADD, EeDisasm::DADD, 0x60008);
  t[45] = Op("DADDU", 9, DADDU, EeDisasm::DADDU, 0x60008);
  t[46] = Op("DSUB", 9, DSUB, EeDisasm::DSUB, 0x60018);
  t[47] = Op("DSUBU", 9, DSUBU, EeDisasm::DSUBU, 0x60018);
  t[48] = Op("TGE", 11, TGE, EeDisasm::TGE);
  t[49] = Op("TGEU", 11, TGEU, EeDisasm::TGEU);
  t[50] = Op("TLT", 11, TLT, EeDisasm::TLT);
  t[51] = Op("TLTU", 11, TLTU, EeDisasm::TLTU);
  t[52] = Op("TEQ", 11, TEQ, EeDisasm::TEQ);
  t[54] = Op("TNE", 11, TNE, EeDisasm::TNE);
  t[56] = Op("DSLL", 9, DSLL, EeDisasm::DSLL);
  t[58] = Op("DSRL", 9, DSRL, EeDisasm::DSRL);
  t[59] = Op("DSRA", 9, DSRA, EeDisasm::DSRA);
  t[60] = Op("DSLL32", 9, DSLL32, EeDisasm::DSLL32);
  t[62] = Op("DSRL32", 9, DSRL32, EeDisasm::DSRL32);
  t[63] = Op("DSRA32", 9, DSRA32, EeDisasm::DSRA32);
  return t;
}();

constexpr Table<32> kRegimm = [] {
  Table<32> t = Filled<32>(kUnknown);
  t[0] = Op("BLTZ", 11, BLTZ, EeDisasm::BLTZ, 0x415);
  t[1] = Op("BGEZ", 11, BGEZ, EeDisasm::BGEZ, 0x416);
  t[2] = Op("BLTZL", 11, BLTZL, EeDisasm::BLTZL, 0x2415);
  t[3] = Op("BGEZL", 11, BGEZL, EeDisasm::BGEZL, 0x2416);
  t[8] = Op("TGEI", 11, TGEI, EeDisasm::TGEI);
  t[9] = Op("TGEIU", 11, TGEIU, EeDisasm::TGEIU);
  t[10] = Op("TLTI", 11, TLTI, EeDisasm::TLTI);
  t[11] = Op("TLTIU", 11, TLTIU, EeDisasm::TLTIU);
  t[12] = Op("TEQI", 11, TEQI, EeDisasm::TEQI);
  t[14] = Op("TNEI", 11, TNEI, EeDisasm::TNEI);
  t[16] = Op("BLTZAL", 11, BLTZAL, EeDisasm::BLTZAL, 0x1415);
  t[17] = Op("BGEZAL", 11, BGEZAL, EeDisasm::BGEZAL, 0x1416);
  t[18] = Op("BLTZALL", 11, BLTZALL, EeDisasm::BLTZALL, 0x3415);
  t[19] = Op("BGEZALL", 11, BGEZALL, EeDisasm::BGEZALL, 0x3416);
  t[24] = Op("MTSAB", 9, MTSAB, EeDisasm::MTSAB);
  t[25] = Op("MTSAH", 9, MTSAH, EeDisasm::MTSAH);
  return t;
}();

constexpr Table<64> kMmi = [] {
  Table<64> t = Filled<64>(kMmiUnknown);
  t[0] = Op("MADD", 16, MADD, EeDisasm::MADD);
  t[1] = Op("MADDU", 16, MADDU, EeDisasm::MADDU);
  t[4] = Op("PLZCW", 14, PLZCW, EeDisasm::PLZCW);
  t[8] = Selector("MMI0", eeOpcodeMmi0);
  t[9] = Selector("MMI2", eeOpcodeMmi2);
  t[16] = Op("MFHI1", 9, MFHI1, EeDisasm::MFHI1);
  t[17] = Op("MTHI1", 9, MTHI1, EeDisasm::MTHI1);
  t[18] = Op("MFLO1", 9, MFLO1, EeDisasm::MFLO1);
  t[19] = Op("MTLO1", 9, MTLO1, EeDisasm::MTLO1);
  t[24] = Op("MULT1", 16, MULT1, EeDisasm::MULT1);
  t[25] = Op("MULTU1", 16, MULTU1, EeDisasm::MULTU1);
  t[26] = Op("DIV1", 112, DIV1, EeDisasm::DIV1);
  t[27] = Op("DIVU1", 112, DIVU1, EeDisasm::DIVU1);
  t[32] = Op("MADD1", 16, MADD1, EeDisasm::MADD1);
  t[33] = Op("MADDU1", 16, MADDU1, EeDisasm::MADDU1);
  t[40] = Selector("MMI1", eeOpcodeMmi1);
  t[41] = Selector("MMI3", eeOpcodeMmi3);
  t[48] = Op("PMFHL", 14, PMFHL, EeDisasm::PMFHL);
  t[49] = Op("PMTHL", 14, PMTHL, EeDisasm::PMTHL);
  t[52] = Op("PSLLH", 14, PSLLH, EeDisasm::PSLLH);
  t[54] = Op("PSRLH", 14, PSRLH, EeDisasm::PSRLH);
  t[55] = Op("PSRAH", 14, PSRAH, EeDisasm::PSRAH);
  t[60] = Op("PSLLW", 14, PSLLW, EeDisasm::PSLLW);
  t[62] = Op("PSRLW", 14, PSRLW, EeDisasm::PSRLW);
  t[63] = Op("PSRAW", 14, PSRAW, EeDisasm::PSRAW);
  return t;
}();

constexpr Table<32> kMmi0 = [] {
  Table<32> t = Filled<32>(kMmiUnknown);
  t[0] = Op("PADDW", 14, PADDW, EeDisasm::PADDW);
  t[1] = Op("PSUBW", 14, PSUBW, EeDisasm::PSUBW);
  t[2] = Op("PCGTW", 14, PCGTW, EeDisasm::PCGTW);
  t[3] = Op("PMAXW", 14, PMAXW, EeDisasm::PMAXW);
  t[4] = Op("PADDH", 14, PADDH, EeDisasm::PADDH);
  t[5] = Op("PSUBH", 14, PSUBH, EeDisasm::PSUBH);
  t[6] = Op("PCGTH", 14, PCGTH, EeDisasm::PCGTH);
  t[7] = Op("PMAXH", 14, PMAXH, EeDisasm::PMAXH);
  t[8] = Op("PADDB", 14, PADDB, EeDisasm::PADDB);
  t[9] = Op("PSUBB", 14, PSUBB, EeDisasm::PSUBB);
  t[10] = Op("PCGTB", 14, PCGTB, EeDisasm::PCGTB);
  t[16] = Op("PADDSW", 14, PADDSW, EeDisasm::PADDSW);
  t[17] = Op("PSUBSW", 14, PSUBSW, EeDisasm::PSUBSW);
  t[18] = Op("PEXTLW", 14, PEXTLW, EeDisasm::PEXTLW);
  t[19] = Op("PPACW", 14, PPACW, EeDisasm::PPACW);
  t[20] = Op("PADDSH", 14, PADDSH, EeDisasm::PADDSH);
  t[21] = Op("PSUBSH", 14, PSUBSH, EeDisasm::PSUBSH);
  t[22] = Op("PEXTLH", 14, PEXTLH, EeDisasm::PEXTLH);
  t[23] = Op("PPACH", 14, PPACH, EeDisasm::PPACH);
  t[24] = Op("PADDSB", 14, PADDSB, EeDisasm::PADDSB);
  t[25] = Op("PSUBSB", 14, PSUBSB, EeDisasm::PSUBSB);
  t[26] = Op("PEXTLB", 14, PEXTLB, EeDisasm::PEXTLB);
  t[27] = Op("PPACB", 14, PPACB, EeDisasm::PPACB);
  t[30] = Op("PEXT5", 14, PEXT5, EeDisasm::PEXT5);
  t[31] = Op("PPAC5", 14, PPAC5, EeDisasm::PPAC5);
  return t;
}();

constexpr Table<32> kMmi1 = [] {
  Table<32> t = Filled<32>(kMmiUnknown);
  t[1] = Op("PABSW", 14, PABSW, EeDisasm::PABSW);
  t[2] = Op("PCEQW", 14, PCEQW, EeDisasm::PCEQW);
  t[3] = Op("PMINW", 14, PMINW, EeDisasm::PMINW);
  t[4] = Op("PADSBH", 14, PADSBH, EeDisasm::PADSBH);
  t[5] = Op("PABSH", 14, PABSH, EeDisasm::PABSH);
  t[6] = Op("PCEQH", 14, PCEQH, EeDisasm::PCEQH);
  t[7] = Op("PMINH", 14, PMINH, EeDisasm::PMINH);
  t[10] = Op("PCEQB", 14, PCEQB, EeDisasm::PCEQB);
  t[16] = Op("PADDUW", 14, PADDUW, EeDisasm::PADDUW);
  t[17] = Op("PSUBUW", 14, PSUBUW, EeDisasm::PSUBUW);
  t[18] = Op("PEXTUW", 14, PEXTUW, EeDisasm::PEXTUW);
  t[20] = Op("PADDUH", 14, PADDUH, EeDisasm::PADDUH);
  t[21] = Op("PSUBUH", 14, PSUBUH, EeDisasm::PSUBUH);
  t[22] = Op("PEXTUH", 14, PEXTUH, EeDisasm::PEXTUH);
  t[24] = Op("PADDUB", 14, PADDUB, EeDisasm::PADDUB);
  t[25] = Op("PSUBUB", 14, PSUBUB, EeDisasm::PSUBUB);
  t[26] = Op("PEXTUB", 14, PEXTUB, EeDisasm::PEXTUB);
  t[27] = Op("QFSRV", 14, QFSRV, EeDisasm::QFSRV);
  return t;
}();

constexpr Table<32> kMmi2 = [] {
  Table<32> t = Filled<32>(kMmiUnknown);
  t[0] = Op("PMADDW", 24, PMADDW, EeDisasm::PMADDW);
  t[2] = Op("PSLLVW", 14, PSLLVW, EeDisasm::PSLLVW);
  t[3] = Op("PSRLVW", 14, PSRLVW, EeDisasm::PSRLVW);
  t[4] = Op("PMSUBW", 24, PMSUBW, EeDisasm::PMSUBW);
  t[8] = Op("PMFHI", 24, PMFHI, EeDisasm::PMFHI);
  t[9] = Op("PMFLO", 24, PMFLO, EeDisasm::PMFLO);
  t[10] = Op("PINTH", 14, PINTH, EeDisasm::PINTH);
  t[12] = Op("PMULTW", 24, PMULTW, EeDisasm::PMULTW);
  t[13] = Op("PDIVW", 176, PDIVW, EeDisasm::PDIVW);
  t[14] = Op("PCPYLD", 14, PCPYLD, EeDisasm::PCPYLD);
  t[16] = Op("PMADDH", 24, PMADDH, EeDisasm::PMADDH);
  t[17] = Op("PHMADH", 24, PHMADH, EeDisasm::PHMADH);
  t[18] = Op("PAND", 14, PAND, EeDisasm::PAND);
  t[19] = Op("PXOR", 14, PXOR, EeDisasm::PXOR);
  t[20] = Op("PMSUBH", 24, PMSUBH, EeDisasm::PMSUBH);
  t[21] = Op("PHMSBH", 24, PHMSBH, EeDisasm::PHMSBH);
  t[26] = Op("PEXEH", 14, PEXEH, EeDisasm::PEXEH);
  t[27] = Op("PREVH", 14, PREVH, EeDisasm::PREVH);
  t[28] = Op("PMULTH", 24, PMULTH, EeDisasm::PMULTH);
  t[29] = Op("PDIVBW", 176, PDIVBW, EeDisasm::PDIVBW);
  t[30] = Op("PEXEW", 14, PEXEW, EeDisasm::PEXEW);
  t[31] = Op("PROT3W", 14, PROT3W, EeDisasm::PROT3W);
  return t;
}();

constexpr Table<32> kMmi3 = [] {
  Table<32> t = Filled<32>(kMmiUnknown);
  t[0] = Op("PMADDUW", 24, PMADDUW, EeDisasm::PMADDUW);
  t[3] = Op("PSRAVW", 14, PSRAVW, EeDisasm::PSRAVW);
  t[8] = Op("PMTHI", 14, PMTHI, EeDisasm::PMTHI);
  t[9] = Op("PMTLO", 14, PMTLO, EeDisasm::PMTLO);
  t[10] = Op("PINTEH", 14, PINTEH, EeDisasm::PINTEH);
  t[12] = Op("PMULTUW", 24, PMULTUW, EeDisasm::PMULTUW);
  t[13] = Op("PDIVUW", 176, PDIVUW, EeDisasm::PDIVUW);
  t[14] = Op("PCPYUD", 14, PCPYUD, EeDisasm::PCPYUD);
  t[18] = Op("POR", 14, POR, EeDisasm::POR);
  t[19] = Op("PNOR", 14, PNOR, EeDisasm::PNOR);
  t[26] = Op("PEXCH", 14, PEXCH, EeDisasm::PEXCH);
  t[27] = Op("PCPYH", 14, PCPYH, EeDisasm::PCPYH);
  t[30] = Op("PEXCW", 14, PEXCW, EeDisasm::PEXCW);
  return t;
}();

constexpr Table<32> kCop0 = [] {
  Table<32> t = Filled<32>(kCop0Unknown);
  t[0] = Op("MFC0", 7, MFC0, EeDisasm::MFC0);
  t[4] = Op("MTC0", 7, MTC0, EeDisasm::MTC0);
  t[8] = Selector("COP0_BC0", eeOpcodeCop0Bc0);
  t[16] = Selector("COP0_C0", eeOpcodeCop0C0);
  return t;
}();

constexpr Table<4> kCop0Bc0 = {
  Op("BC0F", 11, BC0F, EeDisasm::BC0F, 0x441),
  Op("BC0T", 11, BC0T, EeDisasm::BC0T, 0x442),
  Op("BC0FL", 11, BC0FL, EeDisasm::BC0FL, 0x2441),
  Op("BC0TL", 11, BC0TL, EeDisasm::BC0TL, 0x2442),
};

constexpr Table<64> kCop0C0 = [] {
  Table<64> t = Filled<64>(kCop0Unknown);
  t[1] = Op("TLBR", 7, TLBR, EeDisasm::TLBR);
  t[2] = Op("TLBWI", 7, TLBWI, EeDisasm::TLBWI);
  t[6] = Op("TLBWR", 7, TLBWR, EeDisasm::TLBWR);
  t[8] = Op("TLBP", 7, TLBP, EeDisasm::TLBP);
  t[24] = Op("ERET", 7, ERET, EeDisasm::ERET, Flag::ExceptionReturn);
  t[56] = Op("EI", 7, EI, EeDisasm::EI);
  t[57] = Op("DI", 7, DI, EeDisasm::DI);
  return t;
}();

constexpr Table<32> kCop1 = [] {
  Table<32> t = Filled<32>(kCop1Unknown);
  t[0] = Op("MFC1", 7, MFC1, EeDisasm::MFC1);
  t[2] = Op("CFC1", 7, CFC1, EeDisasm::CFC1);
  t[4] = Op("MTC1", 7, MTC1, EeDisasm::MTC1);
  t[6] = Op("CTC1", 7, CTC1, EeDisasm::CTC1);
  t[8] = Selector("COP1_BC1", eeOpcodeCop1Bc1);
  t[16] = Selector("COP1_S", eeOpcodeCop1S);
  t[20] = Selector("COP1_W", eeOpcodeCop1W);
  return t;
}();

constexpr Table<32> kCop1Bc1 = [] {
  Table<32> t = Filled<32>(kCop1Unknown);
  t[0] = Op("BC1F", 11, BC1F, EeDisasm::BC1F, 0x431);
  t[1] = Op("BC1T", 11, BC1T, EeDisasm::BC1T, 0x432);
  t[2] = Op("BC1FL", 11, BC1FL, EeDisasm::BC1FL, 0x2431);
  t[3] = Op("BC1TL", 11, BC1TL, EeDisasm::BC1TL, 0x2432);
  return t;
}();

constexpr Table<64> kCop1S = [] {
  Table<64> t = Filled<64>(kCop1Unknown);
  t[0] = Op("ADD_S", 7, ADD_S, EeDisasm::ADD_S);
  t[1] = Op("SUB_S", 7, SUB_S, EeDisasm::SUB_S);
  t[2] = Op("MUL_S", 32, MUL_S, EeDisasm::MUL_S);
  t[3] = Op("DIV_S", 48, DIV_S, EeDisasm::DIV_S);
  t[4] = Op("SQRT_S", 48, SQRT_S, EeDisasm::SQRT_S);
  t[5] = Op("ABS_S", 7, ABS_S, EeDisasm::ABS_S);
  t[6] = Op("MOV_S", 7, MOV_S, EeDisasm::MOV_S);
  t[7] = Op("NEG_S", 7, NEG_S, EeDisasm::NEG_S);
  t[22] = Op("RSQRT_S", 64, RSQRT_S, EeDisasm::RSQRT_S);
  t[24] = Op("ADDA_S", 7, ADDA_S, EeDisasm::ADDA_S);
  t[25] = Op("SUBA_S", 7, SUBA_S, EeDisasm::SUBA_S);
  t[26] = Op("MULA_S", 32, MULA_S, EeDisasm::MULA_S);
  t[28] = Op("MADD_S", 32, MADD_S, EeDisasm::MADD_S);
  t[29] = Op("MSUB_S", 32, MSUB_S, EeDisasm::MSUB_S);
  t[30] = Op("MADDA_S", 32, MADDA_S, EeDisasm::MADDA_S);
  t[31] = Op("MSUBA_S", 32, MSUBA_S, EeDisasm::MSUBA_S);
  t[36] = Op("CVT_W", 7, CVT_W, EeDisasm::CVT_W);
  t[40] = Op("MAX_S", 7, MAX_S, EeDisasm::MAX_S);
  t[41] = Op("MIN_S", 7, MIN_S, EeDisasm::MIN_S);
  t[48] = Op("C_F", 7, C_F, EeDisasm::C_F);
  t[50] = Op("C_EQ", 7, C_EQ, EeDisasm::C_EQ);
  t[52] = Op("C_LT", 7, C_LT, EeDisasm::C_LT);
  t[54] = Op("C_LE", 7, C_LE, EeDisasm::C_LE);
  return t;
}();

constexpr Table<64> kCop1W = [] {
  Table<64> t = Filled<64>(kCop1Unknown);
  t[32] = Op("CVT_S", 7, CVT_S, EeDisasm::CVT_S);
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
