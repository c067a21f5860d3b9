// The register-use analysis of every upper and lower opcode: which VF lanes and VI, flag and
// special registers an instruction half reads and writes, the pipe it occupies and its latency.
// Routines that decode the same fields the same way are shared between opcodes.
#include "vemux/VU/VuRegisters.h"
#include "vemux/VU/VuTables.h"

namespace {

template <int Unit>
uint32_t Code()
{
  return vuRegisterFiles[Unit].code;
}

// Fields; the VI fields take four bits only.
inline uint8_t Fd(uint32_t code)
{
  return (code >> 6) & 31;
}
inline uint8_t Fs(uint32_t code)
{
  return (code >> 11) & 31;
}
inline uint8_t Ft(uint32_t code)
{
  return (code >> 16) & 31;
}
inline uint8_t Dest(uint32_t code)
{
  return (code >> 21) & 15;
}
inline uint32_t Is(uint32_t code)
{
  return 1u << ((code >> 11) & 15);
}
inline uint32_t It(uint32_t code)
{
  return 1u << ((code >> 16) & 15);
}
inline uint32_t Id(uint32_t code)
{
  return 1u << ((code >> 6) & 15);
}
inline uint8_t FsfMask(uint32_t code)
{
  return 8 >> ((code >> 21) & 3);
}
inline uint8_t FtfMask(uint32_t code)
{
  return 8 >> ((code >> 23) & 3);
}

constexpr uint8_t kXyz = 0xE;
constexpr uint8_t kAll = 0xF;

void Empty(VuRegUse*) {}

void Source0(VuRegUse* use, uint8_t reg, uint8_t mask)
{
  use->vfRead0 = reg;
  use->vfRead0Mask = mask;
}
void Source1(VuRegUse* use, uint8_t reg, uint8_t mask)
{
  use->vfRead1 = reg;
  use->vfRead1Mask = mask;
}
void Destination(VuRegUse* use, uint8_t reg, uint8_t mask)
{
  use->vfWrite = reg;
  use->vfWriteMask = mask;
}

// A partial accumulator write keeps the other lanes, so it depends on the old ACC.
uint32_t AccIfPartial(uint32_t code)
{
  return Dest(code) == kAll ? 0 : VuUse::Acc;
}

// Upper main table. `Lane` is the broadcast lane (x 8 ... w 1) of ft, 0 for no ft operand and
// kAll for the full vector; `Reads` the special registers read.
template <int Unit, uint8_t Lane, uint32_t Reads>
void UpperToFd(VuRegUse* use)
{
  const uint32_t code = Code<Unit>();
  use->pipe = VuPipe::Fmac;
  Destination(use, Fd(code), Dest(code));
  Source0(use, Fs(code), Dest(code));
  if (Lane != 0)
    Source1(use, Ft(code), Lane == kAll ? Dest(code) : Lane);
  use->viRead = Reads;
}

template <int Unit>
void UpperOuterProduct(VuRegUse* use)
{
  const uint32_t code = Code<Unit>();
  use->pipe = VuPipe::Fmac;
  Destination(use, Fd(code), kXyz);
  Source0(use, Fs(code), kXyz);
  Source1(use, Ft(code), kXyz);
  use->viRead = VuUse::Acc;
}

// The accumulator forms. `AlwaysAcc` for the multiply-add and multiply-subtract forms, which read
// the whole old ACC.
template <int Unit, uint8_t Lane, uint32_t Reads, bool AlwaysAcc>
void UpperToAcc(VuRegUse* use)
{
  const uint32_t code = Code<Unit>();
  use->pipe = VuPipe::Fmac;
  Source0(use, Fs(code), Dest(code));
  if (Lane != 0)
    Source1(use, Ft(code), Lane == kAll ? Dest(code) : Lane);
  use->viWrite = VuUse::Acc;
  use->viRead = Reads | (AlwaysAcc ? VuUse::Acc : AccIfPartial(code));
}

// ITOF, FTOI and ABS write ft from fs.
template <int Unit>
void UpperConvert(VuRegUse* use)
{
  const uint32_t code = Code<Unit>();
  use->pipe = VuPipe::Fmac;
  Destination(use, Ft(code), Dest(code));
  Source0(use, Fs(code), Dest(code));
}

template <int Unit>
void UpperOuterProductStart(VuRegUse* use)
{
  const uint32_t code = Code<Unit>();
  use->pipe = VuPipe::Fmac;
  Source0(use, Fs(code), kXyz);
  Source1(use, Ft(code), kXyz);
  use->viWrite = VuUse::Acc;
  use->viRead = VuUse::Acc;
}

template <int Unit>
void UpperClip(VuRegUse* use)
{
  const uint32_t code = Code<Unit>();
  use->pipe = VuPipe::Fmac;
  Source0(use, Fs(code), kXyz);
  Source1(use, Ft(code), 1);
  use->viWrite = VuUse::Clip;
  use->viRead = VuUse::Clip;
}

// Lower instructions. Integer and branch forms by the VI fields they write and read.
enum Vi : uint32_t
{
  kNone = 0,
  kIs = 1,
  kIt = 2,
  kId = 4,
};

uint32_t ViSet(uint32_t code, uint32_t fields)
{
  return ((fields & kIs) ? Is(code) : 0) | ((fields & kIt) ? It(code) : 0) | ((fields & kId) ? Id(code) : 0);
}

template <int Unit, uint8_t Pipe, uint32_t Writes, uint32_t Reads, uint32_t Cycles, uint32_t WriteSpecial = 0,
          uint32_t ReadSpecial = 0>
void LowerInteger(VuRegUse* use)
{
  const uint32_t code = Code<Unit>();
  use->pipe = Pipe;
  use->viWrite = ViSet(code, Writes) | WriteSpecial;
  use->viRead = ViSet(code, Reads) | ReadSpecial;
  use->cycles = Cycles;
}

// Loads into ft (LQ, LQI, LQD, MFIR, RGET, RNEXT, MFP): `Writes` and `Reads` as above.
template <int Unit, uint32_t Writes, uint32_t Reads, uint32_t WriteSpecial = 0, uint32_t ReadSpecial = 0>
void LowerToFt(VuRegUse* use)
{
  const uint32_t code = Code<Unit>();
  use->pipe = VuPipe::Fmac;
  Destination(use, Ft(code), Dest(code));
  use->viWrite = ViSet(code, Writes) | WriteSpecial;
  use->viRead = ViSet(code, Reads) | ReadSpecial;
}

// Stores of fs (SQ, SQI, SQD).
template <int Unit, uint32_t Writes>
void LowerStore(VuRegUse* use)
{
  const uint32_t code = Code<Unit>();
  use->pipe = VuPipe::Fmac;
  Source0(use, Fs(code), Dest(code));
  use->viWrite = ViSet(code, Writes);
  use->viRead = It(code);
}

template <int Unit>
void LowerMove(VuRegUse* use)
{
  const uint32_t code = Code<Unit>();
  if (Ft(code) == 0)
    return;
  use->pipe = VuPipe::Fmac;
  Destination(use, Ft(code), Dest(code));
  Source0(use, Fs(code), Dest(code));
}

// Writing w reads x, writing x reads y, and so on.
template <int Unit>
void LowerMr32(VuRegUse* use)
{
  const uint32_t code = Code<Unit>();
  const uint8_t dest = Dest(code);
  use->pipe = VuPipe::Fmac;
  Destination(use, Ft(code), dest);
  Source0(use, Fs(code), static_cast<uint8_t>((dest >> 1) | ((dest & 1) << 3)));
}

// One lane (fsf) of fs: MTIR, RINIT, RXOR.
template <int Unit, uint32_t Writes, uint32_t WriteSpecial, uint32_t ReadSpecial>
void LowerFromFsf(VuRegUse* use)
{
  const uint32_t code = Code<Unit>();
  use->pipe = VuPipe::Fmac;
  Source0(use, Fs(code), FsfMask(code));
  use->viWrite = ViSet(code, Writes) | WriteSpecial;
  use->viRead = ReadSpecial;
}

// DIV, SQRT and RSQRT: fs lane fsf (unless `SkipFs`) and ft lane ftf into Q.
template <int Unit, bool SkipFs, uint32_t Cycles>
void LowerDivide(VuRegUse* use)
{
  const uint32_t code = Code<Unit>();
  use->pipe = VuPipe::Fdiv;
  if (!SkipFs)
    Source0(use, Fs(code), FsfMask(code));
  Source1(use, Ft(code), FtfMask(code));
  use->viWrite = VuUse::Q;
  use->cycles = Cycles;
}

// The elementary functions into P: of fs by dest (`Scalar` false) or of lane fsf.
template <int Unit, bool Scalar, uint32_t Cycles>
void LowerEfu(VuRegUse* use)
{
  const uint32_t code = Code<Unit>();
  use->pipe = VuPipe::Efu;
  Source0(use, Fs(code), Scalar ? FsfMask(code) : Dest(code));
  use->viWrite = VuUse::P;
  use->cycles = Cycles;
}

template <uint8_t Pipe>
void LowerWait(VuRegUse* use)
{
  use->pipe = Pipe;
}

template <int Unit>
void LowerXgkick(VuRegUse* use)
{
  use->pipe = VuPipe::Xgkick;
  use->viRead = Is(Code<Unit>());
}

// The dispatch entries.
template <int Unit>
void UpperSpecial(VuRegUse* use);
template <int Unit>
void LowerSpecial(VuRegUse* use);
template <int Unit>
void LowerGroup(VuRegUse* use);

template <size_t N>
constexpr VuRegUseOps<N> EmptyTable()
{
  VuRegUseOps<N> t{};
  t.fill(Empty);
  return t;
}

template <int Unit>
constexpr VuRegUseOps<64> RegUseUpperTable()
{
  using namespace VuUse;
  VuRegUseOps<64> t = EmptyTable<64>();
  for (int bc = 0; bc < 4; ++bc)
  {
    constexpr VuRegUseOp plain[4] = {UpperToFd<Unit, 8, 0>, UpperToFd<Unit, 4, 0>, UpperToFd<Unit, 2, 0>,
                                     UpperToFd<Unit, 1, 0>};
    constexpr VuRegUseOp with_acc[4] = {UpperToFd<Unit, 8, Acc>, UpperToFd<Unit, 4, Acc>, UpperToFd<Unit, 2, Acc>,
                                        UpperToFd<Unit, 1, Acc>};
    t[0 + bc] = plain[bc];     // ADD
    t[4 + bc] = plain[bc];     // SUB
    t[8 + bc] = with_acc[bc];  // MADD
    t[12 + bc] = with_acc[bc]; // MSUB
    t[16 + bc] = plain[bc];    // MAX
    t[20 + bc] = plain[bc];    // MINI
    t[24 + bc] = plain[bc];    // MUL
  }
  t[28] = t[32] = t[36] = UpperToFd<Unit, 0, Q>;             // MULq, ADDq, SUBq
  t[33] = t[37] = UpperToFd<Unit, 0, Q | Acc>;               // MADDq, MSUBq
  t[29] = t[30] = t[31] = t[34] = t[38] = UpperToFd<Unit, 0, I>; // MAXi, MULi, MINIi, ADDi, SUBi
  t[35] = t[39] = UpperToFd<Unit, 0, I | Acc>;               // MADDi, MSUBi
  t[40] = t[42] = t[43] = t[44] = t[47] = UpperToFd<Unit, kAll, 0>; // ADD, MUL, MAX, SUB, MINI
  t[41] = t[45] = UpperToFd<Unit, kAll, Acc>;                // MADD, MSUB
  t[46] = UpperOuterProduct<Unit>;
  for (int group = 60; group < 64; ++group)
    t[group] = UpperSpecial<Unit>;
  return t;
}

template <int Unit>
constexpr std::array<VuRegUseOps<32>, 4> UpperSpecialTables()
{
  using namespace VuUse;
  std::array<VuRegUseOps<32>, 4> t{EmptyTable<32>(), EmptyTable<32>(), EmptyTable<32>(), EmptyTable<32>()};
  constexpr VuRegUseOp accumulate[4] = {UpperToAcc<Unit, 8, 0, false>, UpperToAcc<Unit, 4, 0, false>,
                                        UpperToAcc<Unit, 2, 0, false>, UpperToAcc<Unit, 1, 0, false>};
  constexpr VuRegUseOp multiply_accumulate[4] = {UpperToAcc<Unit, 8, 0, true>, UpperToAcc<Unit, 4, 0, true>,
                                                 UpperToAcc<Unit, 2, 0, true>, UpperToAcc<Unit, 1, 0, true>};
  for (int table = 0; table < 4; ++table)
  {
    t[table][0] = t[table][1] = t[table][6] = accumulate[table]; // ADDA, SUBA, MULA
    t[table][2] = t[table][3] = multiply_accumulate[table];     // MADDA, MSUBA
    t[table][4] = t[table][5] = UpperConvert<Unit>;              // ITOF, FTOI
  }
  t[1][7] = UpperConvert<Unit>;                                          // ABS
  t[0][7] = t[0][8] = t[0][9] = UpperToAcc<Unit, 0, Q, false>;           // MULAq, ADDAq, SUBAq
  t[1][8] = t[1][9] = UpperToAcc<Unit, 0, Q, true>;                      // MADDAq, MSUBAq
  t[2][7] = t[2][8] = t[2][9] = UpperToAcc<Unit, 0, I, false>;           // MULAi, ADDAi, SUBAi
  t[3][8] = t[3][9] = UpperToAcc<Unit, 0, I, true>;                      // MADDAi, MSUBAi
  t[0][10] = t[0][11] = t[2][10] = UpperToAcc<Unit, kAll, 0, false>;     // ADDA, SUBA, MULA
  t[1][10] = t[1][11] = UpperToAcc<Unit, kAll, 0, true>;                 // MADDA, MSUBA
  t[2][11] = UpperOuterProductStart<Unit>;
  t[3][7] = UpperClip<Unit>;
  return t;
}

template <int Unit>
constexpr VuRegUseOps<128> LowerTable()
{
  using namespace VuUse;
  using VuPipe::Branch;
  using VuPipe::Fmac;
  using VuPipe::Ialu;
  VuRegUseOps<128> t = EmptyTable<128>();
  t[0] = LowerToFt<Unit, kNone, kIs>;                                  // LQ
  t[1] = LowerStore<Unit, kNone>;                                      // SQ
  t[4] = LowerInteger<Unit, Ialu, kIt, kIs, 4>;                        // ILW
  t[5] = LowerInteger<Unit, Ialu, kNone, kIs | kIt, 0>;                // ISW
  t[8] = t[9] = LowerInteger<Unit, Ialu, kIt, kIs, 0>;                 // IADDIU, ISUBIU
  t[16] = t[18] = t[19] = LowerInteger<Unit, Fmac, kNone, kNone, 0, 1u << 1, Clip>; // FCEQ, FCAND, FCOR
  t[17] = LowerInteger<Unit, Fmac, kNone, kNone, 0, Clip>;             // FCSET
  t[20] = t[22] = t[23] = LowerInteger<Unit, Fmac, kIt, kNone, 0, 0, Status>; // FSEQ, FSAND, FSOR
  t[21] = LowerInteger<Unit, Fmac, kNone, kNone, 0, Status>;           // FSSET
  t[24] = t[26] = t[27] = LowerInteger<Unit, Fmac, kIt, kIs, 0, 0, Mac>; // FMEQ, FMAND, FMOR
  t[28] = LowerInteger<Unit, Fmac, kIt, kNone, 0, 0, Clip>;            // FCGET
  t[32] = LowerInteger<Unit, Branch, kNone, kNone, 0>;                 // B
  t[33] = LowerInteger<Unit, Branch, kIt, kNone, 0>;                   // BAL
  t[36] = LowerInteger<Unit, Branch, kNone, kIs, 0>;                   // JR
  t[37] = LowerInteger<Unit, Branch, kIt, kIs, 0>;                     // JALR
  t[40] = t[41] = LowerInteger<Unit, Branch, kNone, kIs | kIt, 0>;     // IBEQ, IBNE
  for (int index = 44; index < 48; ++index)                            // IBLTZ, IBGTZ, IBLEZ, IBGEZ
    t[index] = LowerInteger<Unit, Branch, kNone, kIs, 0>;
  t[64] = LowerSpecial<Unit>;
  return t;
}

template <int Unit>
constexpr VuRegUseOps<64> LowerSpecialTable()
{
  VuRegUseOps<64> t = EmptyTable<64>();
  t[48] = t[49] = t[52] = t[53] = LowerInteger<Unit, VuPipe::Ialu, kId, kIs | kIt, 0>; // IADD, ISUB, IAND, IOR
  t[50] = LowerInteger<Unit, VuPipe::Ialu, kIt, kIs, 0>;                             // IADDI
  for (int group = 60; group < 64; ++group)
    t[group] = LowerGroup<Unit>;
  return t;
}

template <int Unit>
constexpr std::array<VuRegUseOps<32>, 4> LowerGroupTables()
{
  using namespace VuUse;
  using VuPipe::Efu;
  using VuPipe::Fdiv;
  using VuPipe::Ialu;
  std::array<VuRegUseOps<32>, 4> t{EmptyTable<32>(), EmptyTable<32>(), EmptyTable<32>(), EmptyTable<32>()};
  t[0][12] = LowerMove<Unit>;                                 // MOVE
  t[0][13] = LowerToFt<Unit, kIs, kIs>;                       // LQI
  t[0][14] = LowerDivide<Unit, false, 7>;                     // DIV
  t[0][15] = LowerFromFsf<Unit, kIt, 0, 0>;                   // MTIR
  t[0][16] = LowerToFt<Unit, kNone, kNone, R, R>;             // RNEXT
  t[0][25] = LowerToFt<Unit, kNone, kNone, 0, P>;             // MFP
  t[0][26] = LowerInteger<Unit, Ialu, kIt, kNone, 0>;         // XTOP
  t[0][27] = LowerXgkick<Unit>;                               // XGKICK
  t[0][28] = LowerEfu<Unit, false, 11>;                       // ESADD
  t[0][29] = LowerEfu<Unit, false, 54>;                       // EATANxy
  t[0][30] = LowerEfu<Unit, true, 12>;                        // ESQRT
  t[0][31] = LowerEfu<Unit, true, 29>;                        // ESIN
  t[1][12] = LowerMr32<Unit>;                                 // MR32
  t[1][13] = LowerStore<Unit, kIt>;                           // SQI
  t[1][14] = LowerDivide<Unit, true, 7>;                      // SQRT
  t[1][15] = LowerToFt<Unit, kNone, kIs>;                     // MFIR
  t[1][16] = LowerToFt<Unit, kNone, kNone, 0, R>;             // RGET
  t[1][26] = LowerInteger<Unit, Ialu, kIt, kNone, 0>;         // XITOP
  t[1][28] = LowerEfu<Unit, false, 18>;                       // ERSADD
  t[1][29] = LowerEfu<Unit, false, 54>;                       // EATANxz
  t[1][30] = LowerEfu<Unit, true, 18>;                        // ERSQRT
  t[1][31] = LowerEfu<Unit, true, 54>;                        // EATAN
  t[2][13] = LowerToFt<Unit, kIs, kIs>;                       // LQD
  t[2][14] = LowerDivide<Unit, false, 13>;                    // RSQRT
  t[2][15] = LowerInteger<Unit, Ialu, kIt, kIs, 4>;           // ILWR
  t[2][16] = LowerFromFsf<Unit, kNone, R, 0>;                 // RINIT
  t[2][28] = LowerEfu<Unit, false, 18>;                       // ELENG
  t[2][29] = LowerEfu<Unit, false, 12>;                       // ESUM
  t[2][30] = LowerEfu<Unit, true, 12>;                        // ERCPR
  t[2][31] = LowerEfu<Unit, true, 44>;                        // EEXP
  t[3][13] = LowerStore<Unit, kIt>;                           // SQD
  t[3][14] = LowerWait<Fdiv>;                                 // WAITQ
  t[3][15] = LowerInteger<Unit, Ialu, kNone, kIs | kIt, 0>;   // ISWR
  t[3][16] = LowerFromFsf<Unit, kNone, R, R>;                 // RXOR
  t[3][28] = LowerEfu<Unit, false, 24>;                       // ERLENG
  t[3][30] = LowerWait<Efu>;                                  // WAITP
  return t;
}

} // namespace

const VuRegUseOps<64> vu0RegUseUpperTable = RegUseUpperTable<0>();
const VuRegUseOps<64> vu1RegUseUpperTable = RegUseUpperTable<1>();
const std::array<VuRegUseOps<32>, 4> vu0RegUseUpperSpecialTables = UpperSpecialTables<0>();
const std::array<VuRegUseOps<32>, 4> vu1RegUseUpperSpecialTables = UpperSpecialTables<1>();
const VuRegUseOps<128> vu0RegUseLowerTable = LowerTable<0>();
const VuRegUseOps<128> vu1RegUseLowerTable = LowerTable<1>();
const VuRegUseOps<64> vu0RegUseLowerSpecialTable = LowerSpecialTable<0>();
const VuRegUseOps<64> vu1RegUseLowerSpecialTable = LowerSpecialTable<1>();
const std::array<VuRegUseOps<32>, 4> vu0RegUseLowerGroupTables = LowerGroupTables<0>();
const std::array<VuRegUseOps<32>, 4> vu1RegUseLowerGroupTables = LowerGroupTables<1>();

namespace {

template <int Unit>
void UpperSpecial(VuRegUse* use)
{
  const uint32_t code = Code<Unit>();
  const auto& tables = Unit == 0 ? vu0RegUseUpperSpecialTables : vu1RegUseUpperSpecialTables;
  tables[code & 3][(code >> 6) & 31](use);
}

template <int Unit>
void LowerSpecial(VuRegUse* use)
{
  const uint32_t code = Code<Unit>();
  (Unit == 0 ? vu0RegUseLowerSpecialTable : vu1RegUseLowerSpecialTable)[code & 63](use);
}

template <int Unit>
void LowerGroup(VuRegUse* use)
{
  const uint32_t code = Code<Unit>();
  const auto& tables = Unit == 0 ? vu0RegUseLowerGroupTables : vu1RegUseLowerGroupTables;
  tables[code & 3][(code >> 6) & 31](use);
}

} // namespace
