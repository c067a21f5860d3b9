// The IOP recompiler's opcode tables: the generator of every R3000A instruction by its fields;
// unassigned codes (COP1, COP3 among them) go to psxUNK.
#include "vemux/x86/IOP/IopRecGenSupport.h"
#include "vemux/x86/IOP/IopRecGenerators.h"

namespace {

using namespace IopRecIntegerGenerators;
using namespace IopRecBranchGenerators;
using namespace IopRecLoadStoreGenerators;
using namespace IopRecSystemGenerators;

void Run(IopRecGenerator generator)
{
  if (generator)
    generator();
  else
    psxUNK();
}

void Special()
{
  IopRecGenerator g = nullptr;
  switch (IopRecFields::Code() & 63)
  {
    case 0: g = Sll; break;
    case 2: g = Srl; break;
    case 3: g = Sra; break;
    case 4: g = Sllv; break;
    case 6: g = Srlv; break;
    case 7: g = Srav; break;
    case 8: g = Jr; break;
    case 9: g = Jalr; break;
    case 12: g = Syscall; break;
    case 13: g = Break; break;
    case 16: g = Mfhi; break;
    case 17: g = Mthi; break;
    case 18: g = Mflo; break;
    case 19: g = Mtlo; break;
    case 24: g = Mult; break;
    case 25: g = Multu; break;
    case 26: g = Div; break;
    case 27: g = Divu; break;
    case 32: case 33: g = Addu; break;
    case 34: case 35: g = Subu; break;
    case 36: g = And; break;
    case 37: g = Or; break;
    case 38: g = Xor; break;
    case 39: g = Nor; break;
    case 42: g = Slt; break;
    case 43: g = Sltu; break;
    default: break;
  }
  Run(g);
}

void Regimm()
{
  IopRecGenerator g = nullptr;
  switch (IopRecFields::Rt())
  {
    case 0: g = Bltz; break;
    case 1: g = Bgez; break;
    case 16: g = Bltzal; break;
    case 17: g = Bgezal; break;
    default: break;
  }
  Run(g);
}

void Cop0()
{
  IopRecGenerator g = nullptr;
  switch (IopRecFields::Rs())
  {
    case 0: case 2: g = Mfc0; break;
    case 4: case 6: g = Mtc0; break;
    case 16: g = Rfe; break;
    default: break;
  }
  Run(g);
}

void Cop2()
{
  if ((IopRecFields::Code() & 63) != 0)
  {
    Run(GteCommands[IopRecFields::Code() & 63]);
    return;
  }
  IopRecGenerator g = nullptr;
  switch (IopRecFields::Rs())
  {
    case 0: g = Mfc2; break;
    case 2: g = Cfc2; break;
    case 4: g = Mtc2; break;
    case 6: g = Ctc2; break;
    default: break;
  }
  Run(g);
}

void Unknown()
{
  psxUNK();
}

// Generators cannot be named in a constant table before their dynamic initialisation, so the
// main table dispatches through these small functions.
template <const IopRecGenerator* Generator>
void Through()
{
  (*Generator)();
}

} // namespace

const IopRecGenerator iopRecOpcodeTable[64] = {
  Special,           Regimm,            Through<&J>,      Through<&Jal>,   Through<&Beq>,  Through<&Bne>,
  Through<&Blez>,    Through<&Bgtz>,    Through<&Addiu>,  Through<&Addiu>, Through<&Slti>, Through<&Sltiu>,
  Through<&Andi>,    Through<&Ori>,     Through<&Xori>,   Through<&Lui>,   Cop0,           Unknown,
  Cop2,              Unknown,           Unknown,          Unknown,         Unknown,        Unknown,
  Unknown,           Unknown,           Unknown,          Unknown,         Unknown,        Unknown,
  Unknown,           Unknown,           Through<&Lb>,     Through<&Lh>,    Through<&Lwl>,  Through<&Lw>,
  Through<&Lbu>,     Through<&Lhu>,     Through<&Lwr>,    Unknown,         Through<&Sb>,   Through<&Sh>,
  Through<&Swl>,     Through<&Sw>,      Unknown,          Unknown,         Through<&Swr>,  Unknown,
  Unknown,           Unknown,           Through<&Lwc2>,   Unknown,         Unknown,        Unknown,
  Unknown,           Unknown,           Unknown,          Unknown,         Through<&Swc2>, Unknown,
  Unknown,           Unknown,           Unknown,          Unknown,
};
