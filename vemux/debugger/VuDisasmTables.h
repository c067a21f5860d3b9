// The decoding tables both VU families share: which mnemonic each slot names, whether it carries
// the dest suffix and its operands in printing order. A family supplies BadOp, its operand
// forms, Header, Column, Buffer and access to its own tables, and gets its tables filled from
// the one list below.
//
// Operand letters: D S T the vectors fd fs ft; A ACC; I and Q; B ft's lane named by the
// mnemonic's last letter; W ft's w lane; f fs's lane fsf; g ft's lane ftf; d s t the integer
// registers id is it; 1 F M C R P the fixed slots vi01, Status, MACflag, ClipFlag, R and P
// (c2c23); 5 imm5; o imm11; u imm15; 3 the low 12 bits; 6 and 8 imm24 in 6 or 8 digits.
#pragma once

#include "vemux/debugger/VuDisasmFields.h"

#include <array>
#include <cstddef>
#include <cstdint>

using VuDisasmPrinter = const char* (*)(uint32_t code, uint32_t pc);

namespace VuDisasm {

// A text as a template argument.
template <size_t N>
struct Text
{
  char s[N];
  constexpr Text(const char (&text)[N])
  {
    for (size_t i = 0; i < N; ++i)
      s[i] = text[i];
  }
};

// One operand through the family's forms of it.
template <class Family>
void AppendOperand(char kind, uint32_t code, const char* mnemonic)
{
  using F = Family;
  switch (kind)
  {
    case 'D': F::Vector(Fd(code)); break;
    case 'S': F::Vector(Fs(code)); break;
    case 'T': F::Vector(Ft(code)); break;
    case 'A': F::Accumulator(); break;
    case 'I': F::FloatSlot(21); break;
    case 'Q': F::FloatSlot(22); break;
    case 'B': F::Broadcast(Ft(code), BroadcastLane(mnemonic)); break;
    case 'W': F::Broadcast(Ft(code), 3); break;
    case 'f': F::Field(Fs(code), Fsf(code)); break;
    case 'g': F::Field(Ft(code), Ftf(code)); break;
    case 'd': F::Integer(Id(code)); break;
    case 's': F::Integer(Is(code)); break;
    case 't': F::Integer(It(code)); break;
    case '1': F::Integer(1); break;
    case 'F': F::Integer(16); break;
    case 'M': F::Integer(17); break;
    case 'C': F::Integer(18); break;
    case 'R': F::Integer(20); break;
    case 'P': F::Integer(23); break;
    case '5': F::Append(" %d,", F::Imm5(code)); break;
    case 'o': F::Append(" %d,", F::Imm11(code)); break;
    case 'u': F::Append(" %d,", static_cast<int>(Imm15(code))); break;
    case '3': F::Append(" %.3x,", code & 0xFFF); break;
    case '6': F::Append(" %.6x,", code & 0xFFFFFF); break;
    case '8': F::Append(" %8.8x,", code & 0xFFFFFF); break;
  }
}

// One line: the head, the mnemonic column and the operands.
template <class Family>
const char* PrintLine(uint32_t code, uint32_t pc, const char* mnemonic, const char* operands, bool dest)
{
  Family::Header(code, pc);
  char text[256];
  MnemonicText(text, mnemonic, code, dest);
  Family::Column(text);
  for (const char* kind = operands; *kind; ++kind)
    AppendOperand<Family>(*kind, code, mnemonic);
  return Family::Buffer();
}

template <class Family, Text Name, Text Ops, bool Dest = false>
const char* Leaf(uint32_t code, uint32_t pc)
{
  return PrintLine<Family>(code, pc, Name.s, Ops.s, Dest);
}

// MOVE of vf00 to vf00 (bits 11-20 clear) is the lower unit's NOP.
template <class Family>
const char* Move(uint32_t code, uint32_t pc)
{
  return (code & 0x001FF800) ? PrintLine<Family>(code, pc, "MOVE", "TS", true)
                             : PrintLine<Family>(code, pc, "NOP", "", true);
}

template <class Family, Text Name, Text Ops>
constexpr VuDisasmPrinter WithDest = Leaf<Family, Name, Ops, true>;

// The dispatchers write the line head; the printer they call writes the whole line again.
template <class Family>
const char* LowerSpecial(uint32_t code, uint32_t pc)
{
  Family::Header(code, pc);
  return Family::LowerSpecialSlots()[code & 0x3F](code, pc);
}

template <class Family, size_t Group>
const char* LowerGroup(uint32_t code, uint32_t pc)
{
  Family::Header(code, pc);
  return Family::LowerGroupSlots()[Group][(code >> 6) & 0x1F](code, pc);
}

template <class Family, size_t Group>
const char* UpperGroup(uint32_t code, uint32_t pc)
{
  Family::Header(code, pc);
  return Family::UpperGroupSlots()[Group][(code >> 6) & 0x1F](code, pc);
}

template <class Family>
constexpr std::array<VuDisasmPrinter, 128> LowerTable()
{
  using F = Family;
  std::array<VuDisasmPrinter, 128> t{};
  t.fill(F::BadOp);
  t[0x00] = WithDest<F, "LQ", "Tso">;
  t[0x01] = WithDest<F, "SQ", "Sto">;
  t[0x04] = WithDest<F, "ILW", "tos">;
  t[0x05] = WithDest<F, "ISW", "tos">;
  t[0x08] = Leaf<F, "IADDIU", "tsu">;
  t[0x09] = Leaf<F, "ISUBIU", "tsu">;
  t[0x10] = Leaf<F, "FCEQ", "1C">;
  t[0x11] = Leaf<F, "FCSET", "C6">;
  t[0x12] = Leaf<F, "FCAND", "18">;
  t[0x13] = Leaf<F, "FCOR", "1C">;
  t[0x14] = Leaf<F, "FSEQ", "tF3">;
  t[0x15] = Leaf<F, "FSSET", "F">;
  t[0x16] = Leaf<F, "FSAND", "tF3">;
  t[0x17] = Leaf<F, "FSOR", "tF3">;
  t[0x18] = Leaf<F, "FMEQ", "tMs">;
  t[0x1A] = Leaf<F, "FMAND", "tMs">;
  t[0x1B] = Leaf<F, "FMOR", "tMs">;
  t[0x1C] = Leaf<F, "FCGET", "tC">;
  t[0x20] = Leaf<F, "B", "o">;
  t[0x21] = Leaf<F, "BAL", "ot">;
  t[0x24] = Leaf<F, "JR", "s">;
  t[0x25] = Leaf<F, "JALR", "ts">;
  t[0x28] = Leaf<F, "IBEQ", "ots">;
  t[0x29] = Leaf<F, "IBNE", "ots">;
  t[0x2C] = Leaf<F, "IBLTZ", "ots">;
  t[0x2D] = Leaf<F, "IBGTZ", "ots">;
  t[0x2E] = Leaf<F, "IBLEZ", "ots">;
  t[0x2F] = Leaf<F, "IBGEZ", "ots">;
  t[0x40] = LowerSpecial<F>;
  return t;
}

template <class Family>
constexpr std::array<VuDisasmPrinter, 64> LowerSpecialTable()
{
  using F = Family;
  std::array<VuDisasmPrinter, 64> t{};
  t.fill(F::BadOp);
  t[0x30] = Leaf<F, "IADD", "dst">;
  t[0x31] = Leaf<F, "ISUB", "dst">;
  t[0x32] = Leaf<F, "IADDI", "ts5">;
  t[0x34] = Leaf<F, "IAND", "dst">;
  t[0x35] = Leaf<F, "IOR", "dst">;
  t[0x3C] = LowerGroup<F, 0>;
  t[0x3D] = LowerGroup<F, 1>;
  t[0x3E] = LowerGroup<F, 2>;
  t[0x3F] = LowerGroup<F, 3>;
  return t;
}

template <class Family>
constexpr std::array<std::array<VuDisasmPrinter, 32>, 4> LowerGroupTables()
{
  using F = Family;
  std::array<std::array<VuDisasmPrinter, 32>, 4> t{};
  for (auto& row : t)
    row.fill(F::BadOp);
  t[0][0x0C] = Move<F>;
  t[0][0x0D] = WithDest<F, "LQI", "Ts">;
  t[0][0x0E] = Leaf<F, "DIV", "fg">;
  t[0][0x0F] = WithDest<F, "MTIR", "tf">;
  t[0][0x10] = WithDest<F, "RNEXT", "RT">;
  t[0][0x19] = WithDest<F, "MFP", "TP">;
  t[0][0x1A] = Leaf<F, "XTOP", "t">;
  t[0][0x1B] = Leaf<F, "XGKICK", "s">;
  t[0][0x1C] = Leaf<F, "ESADD", "S">;
  t[0][0x1D] = Leaf<F, "EATANxy", "S">;
  t[0][0x1E] = Leaf<F, "ESQRT", "f">;
  t[0][0x1F] = Leaf<F, "ESIN", "f">;
  t[1][0x0C] = WithDest<F, "MR32", "TS">;
  t[1][0x0D] = WithDest<F, "SQI", "St">;
  t[1][0x0E] = Leaf<F, "SQRT", "g">;
  t[1][0x0F] = WithDest<F, "MFIR", "Ts">;
  t[1][0x10] = WithDest<F, "RGET", "RT">;
  t[1][0x1A] = Leaf<F, "XITOP", "t">;
  t[1][0x1C] = Leaf<F, "ERSADD", "S">;
  t[1][0x1D] = Leaf<F, "EATANxz", "S">;
  t[1][0x1E] = Leaf<F, "ERSQRT", "f">;
  t[1][0x1F] = Leaf<F, "EATAN", "f">;
  t[2][0x0D] = WithDest<F, "LQD", "Ts">;
  t[2][0x0E] = Leaf<F, "RSQRT", "fg">;
  t[2][0x0F] = WithDest<F, "ILWR", "ts">;
  t[2][0x10] = WithDest<F, "RINIT", "Rf">;
  t[2][0x1C] = Leaf<F, "ELENG", "S">;
  t[2][0x1D] = Leaf<F, "ESUM", "S">;
  t[2][0x1E] = Leaf<F, "ERCPR", "f">;
  t[2][0x1F] = Leaf<F, "EEXP", "f">;
  t[3][0x0D] = WithDest<F, "SQD", "St">;
  t[3][0x0E] = Leaf<F, "WAITQ", "">;
  t[3][0x0F] = WithDest<F, "ISWR", "ts">;
  t[3][0x10] = WithDest<F, "RXOR", "Rf">;
  t[3][0x1C] = Leaf<F, "ERLENG", "S">;
  t[3][0x1E] = Leaf<F, "WAITP", "">;
  return t;
}

template <class Family>
constexpr std::array<VuDisasmPrinter, 64> UpperTable()
{
  using F = Family;
  std::array<VuDisasmPrinter, 64> t{};
  t.fill(F::BadOp);
  const VuDisasmPrinter broadcast[7][4] = {
    {WithDest<F, "ADDx", "DSB">, WithDest<F, "ADDy", "DSB">, WithDest<F, "ADDz", "DSB">, WithDest<F, "ADDw", "DSB">},
    {WithDest<F, "SUBx", "DSB">, WithDest<F, "SUBy", "DSB">, WithDest<F, "SUBz", "DSB">, WithDest<F, "SUBw", "DSB">},
    {WithDest<F, "MADDx", "DASB">, WithDest<F, "MADDy", "DASB">, WithDest<F, "MADDz", "DASB">,
     WithDest<F, "MADDw", "DASB">},
    {WithDest<F, "MSUBx", "DASB">, WithDest<F, "MSUBy", "DASB">, WithDest<F, "MSUBz", "DASB">,
     WithDest<F, "MSUBw", "DASB">},
    {WithDest<F, "MAXx", "DSB">, WithDest<F, "MAXy", "DSB">, WithDest<F, "MAXz", "DSB">, WithDest<F, "MAXw", "DSB">},
    {WithDest<F, "MINIx", "DSB">, WithDest<F, "MINIy", "DSB">, WithDest<F, "MINIz", "DSB">,
     WithDest<F, "MINIw", "DSB">},
    {WithDest<F, "MULx", "DSB">, WithDest<F, "MULy", "DSB">, WithDest<F, "MULz", "DSB">, WithDest<F, "MULw", "DSB">},
  };
  for (size_t row = 0; row < 7; ++row)
    for (size_t c = 0; c < 4; ++c)
      t[row * 4 + c] = broadcast[row][c];
  t[0x1C] = WithDest<F, "MULq", "DSQ">;
  t[0x1D] = WithDest<F, "MAXi", "DSI">;
  t[0x1E] = WithDest<F, "MULi", "DSI">;
  t[0x1F] = WithDest<F, "MINIi", "DSI">;
  t[0x20] = WithDest<F, "ADDq", "DSQ">;
  t[0x21] = WithDest<F, "MADDq", "DASQ">;
  t[0x22] = WithDest<F, "ADDi", "DSI">;
  t[0x23] = WithDest<F, "MADDi", "DASI">;
  t[0x24] = WithDest<F, "SUBq", "DSQ">;
  t[0x25] = WithDest<F, "MSUBq", "DASQ">;
  t[0x26] = WithDest<F, "SUBi", "DSI">;
  t[0x27] = WithDest<F, "MSUBi", "DASI">;
  t[0x28] = WithDest<F, "ADD", "DST">;
  t[0x29] = WithDest<F, "MADD", "DAST">;
  t[0x2A] = WithDest<F, "MUL", "DST">;
  t[0x2B] = WithDest<F, "MAX", "DST">;
  t[0x2C] = WithDest<F, "SUB", "DST">;
  t[0x2D] = WithDest<F, "MSUB", "DAST">;
  t[0x2E] = WithDest<F, "OPMSUB", "DST">;
  t[0x2F] = WithDest<F, "MINI", "DST">;
  t[0x3C] = UpperGroup<F, 0>;
  t[0x3D] = UpperGroup<F, 1>;
  t[0x3E] = UpperGroup<F, 2>;
  t[0x3F] = UpperGroup<F, 3>;
  return t;
}

template <class Family>
constexpr std::array<std::array<VuDisasmPrinter, 32>, 4> UpperGroupTables()
{
  using F = Family;
  std::array<std::array<VuDisasmPrinter, 32>, 4> t{};
  for (auto& row : t)
    row.fill(F::BadOp);
  const VuDisasmPrinter columns[12][4] = {
    {WithDest<F, "ADDAx", "ASB">, WithDest<F, "ADDAy", "ASB">, WithDest<F, "ADDAz", "ASB">, WithDest<F, "ADDAw", "ASB">},
    {WithDest<F, "SUBAx", "ASB">, WithDest<F, "SUBAy", "ASB">, WithDest<F, "SUBAz", "ASB">, WithDest<F, "SUBAw", "ASB">},
    {WithDest<F, "MADDAx", "ASB">, WithDest<F, "MADDAy", "ASB">, WithDest<F, "MADDAz", "ASB">,
     WithDest<F, "MADDAw", "ASB">},
    {WithDest<F, "MSUBAx", "ASB">, WithDest<F, "MSUBAy", "ASB">, WithDest<F, "MSUBAz", "ASB">,
     WithDest<F, "MSUBAw", "ASB">},
    {WithDest<F, "ITOF0", "TS">, WithDest<F, "ITOF4", "TS">, WithDest<F, "ITOF12", "TS">, WithDest<F, "ITOF15", "TS">},
    {WithDest<F, "FTOI0", "TS">, WithDest<F, "FTOI4", "TS">, WithDest<F, "FTOI12", "TS">, WithDest<F, "FTOI15", "TS">},
    {WithDest<F, "MULAx", "ASB">, WithDest<F, "MULAy", "ASB">, WithDest<F, "MULAz", "ASB">, WithDest<F, "MULAw", "ASB">},
    {WithDest<F, "MULAq", "ASQ">, WithDest<F, "ABS", "TS">, WithDest<F, "MULAi", "ASI">, WithDest<F, "CLIP", "SW">},
    {WithDest<F, "ADDAq", "ASQ">, WithDest<F, "MADDAq", "ASQ">, WithDest<F, "ADDAi", "ASI">,
     WithDest<F, "MADDAi", "ASI">},
    {WithDest<F, "SUBAq", "ASQ">, WithDest<F, "MSUBAq", "ASQ">, WithDest<F, "SUBAi", "ASI">,
     WithDest<F, "MSUBAi", "ASI">},
    {WithDest<F, "ADDA", "AST">, WithDest<F, "MADDA", "AST">, WithDest<F, "MULA", "AST">, F::BadOp},
    {WithDest<F, "SUBA", "AST">, WithDest<F, "MSUBA", "AST">, WithDest<F, "OPMULA", "AST">, Leaf<F, "NOP", "">},
  };
  for (size_t index = 0; index < 12; ++index)
    for (size_t row = 0; row < 4; ++row)
      t[row][index] = columns[index][row];
  return t;
}

} // namespace VuDisasm
