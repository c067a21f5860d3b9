// The register-use analysis: one row per operand form and unit class, and the edge cases of the
// rules (ACC read only by partial accumulator writes, the fixed xyz masks, MR32's rotation, CLIP,
// the single lanes of DIV and SQRT, IALU latencies, four-bit VI fields, MOVE to VF0, undefined
// opcodes). Both units give the same record for the same word.
#include "vemux/VU/VuRegisters.h"
#include "vemux/VU/VuTables.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t kX = 8, kY = 4, kZ = 2, kW = 1, kXyzw = 15;

constexpr uint32_t Upper(uint32_t opcode, uint32_t dest, uint32_t fd, uint32_t fs, uint32_t ft)
{
  return (dest << 21) | (ft << 16) | (fs << 11) | (fd << 6) | opcode;
}
constexpr uint32_t UpperFd(uint32_t bc, uint32_t sub_op, uint32_t dest, uint32_t fs, uint32_t ft)
{
  return (dest << 21) | (ft << 16) | (fs << 11) | (sub_op << 6) | 0x3C | bc;
}
// A lower word of the main table: opcode (bits 25-31), dest (or fsf/ftf), ft/it, fs/is, low bits.
constexpr uint32_t Lower(uint32_t opcode, uint32_t dest, uint32_t ft, uint32_t fs, uint32_t low)
{
  return (opcode << 25) | (dest << 21) | (ft << 16) | (fs << 11) | low;
}
// Funct group (opcode 0x40): funct in bits 0-5, id/fd in bits 6-10.
constexpr uint32_t Special(uint32_t funct, uint32_t dest, uint32_t ft, uint32_t fs, uint32_t fd)
{
  return Lower(0x40, dest, ft, fs, (fd << 6) | funct);
}
// Second-level member: group 0-3 and sub in bits 6-10.
constexpr uint32_t Group(uint32_t group, uint32_t sub, uint32_t dest, uint32_t ft, uint32_t fs)
{
  return Lower(0x40, dest, ft, fs, (sub << 6) | (0x3C + group));
}
// fsf in bits 21-22, ftf in bits 23-24, as lanes 0 (x) to 3 (w).
constexpr uint32_t Fsf(uint32_t lane, uint32_t ftf_lane)
{
  return lane | (ftf_lane << 2);
}

namespace U = VuUse;
constexpr uint8_t kFmac = VuPipe::Fmac, kFdiv = VuPipe::Fdiv, kEfu = VuPipe::Efu, kIalu = VuPipe::Ialu;
constexpr uint8_t kBranch = VuPipe::Branch, kXgkick = VuPipe::Xgkick;

struct Case
{
  const char* name;
  bool upper;
  uint32_t word;
  VuRegUse expect;
};

// VuRegUse: pipe, vfWrite, vfWriteMask, vfRead0Mask, vfRead1Mask, vfRead0, vfRead1, viWrite,
// viRead, cycles.
const Case kCases[] = {
    {"ADDx: broadcast lane of ft", true, Upper(0, kX | kY, 1, 2, 3), {kFmac, 1, 0xC, 0xC, kX, 2, 3, 0, 0, 0}},
    {"MADDw: broadcast with ACC", true, Upper(11, kXyzw, 4, 5, 6), {kFmac, 4, 15, 15, kW, 5, 6, 0, U::Acc, 0}},
    {"MULq: Q operand, no ft", true, Upper(28, kZ, 7, 8, 9), {kFmac, 7, kZ, kZ, 0, 8, 0, 0, U::Q, 0}},
    {"MADDi: I and ACC", true, Upper(35, kY, 7, 8, 9), {kFmac, 7, kY, kY, 0, 8, 0, 0, U::I | U::Acc, 0}},
    {"MSUB: full vector with ACC", true, Upper(45, kX | kW, 10, 11, 12),
     {kFmac, 10, 9, 9, 9, 11, 12, 0, U::Acc, 0}},
    {"MAX into VF0 writes nothing", true, Upper(43, kXyzw, 0, 1, 2), {kFmac, 0, 15, 15, 15, 1, 2, 0, 0, 0}},
    {"OPMSUB: xyz whatever the dest", true, Upper(46, 0, 1, 2, 3), {kFmac, 1, 0xE, 0xE, 0xE, 2, 3, 0, U::Acc, 0}},
    {"ADDAx xyzw: no ACC read", true, UpperFd(0, 0, kXyzw, 2, 3), {kFmac, 0, 0, 15, kX, 2, 3, U::Acc, 0, 0}},
    {"ADDAx xy: partial write reads ACC", true, UpperFd(0, 0, kX | kY, 2, 3),
     {kFmac, 0, 0, 0xC, kX, 2, 3, U::Acc, U::Acc, 0}},
    {"MADDAz xyzw: always ACC", true, UpperFd(2, 2, kXyzw, 2, 3), {kFmac, 0, 0, 15, kZ, 2, 3, U::Acc, U::Acc, 0}},
    {"MULAi y: I and partial ACC", true, UpperFd(2, 7, kY, 4, 0), {kFmac, 0, 0, kY, 0, 4, 0, U::Acc, U::I | U::Acc, 0}},
    {"SUBAq xyzw: Q only", true, UpperFd(0, 9, kXyzw, 4, 0), {kFmac, 0, 0, 15, 0, 4, 0, U::Acc, U::Q, 0}},
    {"MSUBA: full vector", true, UpperFd(1, 11, kZ, 4, 5), {kFmac, 0, 0, kZ, kZ, 4, 5, U::Acc, U::Acc, 0}},
    {"ITOF12 writes ft from fs", true, UpperFd(2, 4, kX | kZ, 6, 7), {kFmac, 7, 0xA, 0xA, 0, 6, 0, 0, 0, 0}},
    {"ABS", true, UpperFd(1, 7, kW, 6, 7), {kFmac, 7, kW, kW, 0, 6, 0, 0, 0, 0}},
    {"OPMULA: xyz, ACC both ways", true, UpperFd(2, 11, kW, 2, 3), {kFmac, 0, 0, 0xE, 0xE, 2, 3, U::Acc, U::Acc, 0}},
    {"CLIP: fs xyz, ft w, the clip flag both ways", true, UpperFd(3, 7, kXyzw, 2, 3),
     {kFmac, 0, 0, 0xE, kW, 2, 3, U::Clip, U::Clip, 0}},
    {"NOP", true, UpperFd(3, 11, kXyzw, 2, 3), {}},
    {"empty upper entry 48", true, Upper(48, kXyzw, 1, 2, 3), {}},
    {"empty FD sub-op 12", true, UpperFd(0, 12, kXyzw, 2, 3), {}},
    // Lower main table.
    {"LQ", false, Lower(0x00, kXyzw, 3, 5, 0), {kFmac, 3, 15, 0, 0, 0, 0, 0, 1u << 5, 0}},
    {"SQ", false, Lower(0x01, kY, 6, 4, 0), {kFmac, 0, 0, kY, 0, 4, 0, 0, 1u << 6, 0}},
    {"ILW: latency 4", false, Lower(0x04, kX, 2, 3, 0), {kIalu, 0, 0, 0, 0, 0, 0, 1u << 2, 1u << 3, 4}},
    {"ISW", false, Lower(0x05, kX, 2, 3, 0), {kIalu, 0, 0, 0, 0, 0, 0, 0, (1u << 2) | (1u << 3), 0}},
    {"IADDIU: latency 0", false, Lower(0x08, 0, 2, 3, 5), {kIalu, 0, 0, 0, 0, 0, 0, 1u << 2, 1u << 3, 0}},
    {"FCAND writes VI1", false, Lower(0x12, 0, 0, 0, 0x123), {kFmac, 0, 0, 0, 0, 0, 0, 1u << 1, U::Clip, 0}},
    {"FCSET", false, Lower(0x11, 0, 0, 0, 0), {kFmac, 0, 0, 0, 0, 0, 0, U::Clip, 0, 0}},
    {"FSSET", false, Lower(0x15, 0, 0, 0, 0), {kFmac, 0, 0, 0, 0, 0, 0, U::Status, 0, 0}},
    {"FSOR", false, Lower(0x17, 0, 9, 0, 0), {kFmac, 0, 0, 0, 0, 0, 0, 1u << 9, U::Status, 0}},
    {"FMOR", false, Lower(0x1B, 0, 9, 4, 0), {kFmac, 0, 0, 0, 0, 0, 0, 1u << 9, U::Mac | (1u << 4), 0}},
    {"FCGET", false, Lower(0x1C, 0, 9, 0, 0), {kFmac, 0, 0, 0, 0, 0, 0, 1u << 9, U::Clip, 0}},
    {"B", false, Lower(0x20, 0, 0, 0, 7), {kBranch, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"BAL", false, Lower(0x21, 0, 15, 0, 7), {kBranch, 0, 0, 0, 0, 0, 0, 1u << 15, 0, 0}},
    {"JALR", false, Lower(0x25, 0, 15, 3, 0), {kBranch, 0, 0, 0, 0, 0, 0, 1u << 15, 1u << 3, 0}},
    {"IBNE", false, Lower(0x29, 0, 2, 3, 0), {kBranch, 0, 0, 0, 0, 0, 0, 0, (1u << 2) | (1u << 3), 0}},
    {"IBGEZ", false, Lower(0x2F, 0, 0, 3, 0), {kBranch, 0, 0, 0, 0, 0, 0, 0, 1u << 3, 0}},
    {"an is field of 17 names VI1", false, Lower(0x24, 0, 0, 17, 0), {kBranch, 0, 0, 0, 0, 0, 0, 0, 1u << 1, 0}},
    {"undefined lower opcode 2", false, Lower(0x02, kXyzw, 1, 2, 3), {}},
    // Funct group.
    {"IADD", false, Special(0x30, 0, 1, 2, 3), {kIalu, 0, 0, 0, 0, 0, 0, 1u << 3, (1u << 1) | (1u << 2), 0}},
    {"IADDI", false, Special(0x32, 0, 1, 2, 5), {kIalu, 0, 0, 0, 0, 0, 0, 1u << 1, 1u << 2, 0}},
    {"undefined funct 0", false, Special(0x00, kXyzw, 1, 2, 3), {}},
    // Second-level members.
    {"MOVE to VF0 uses no pipe", false, Group(0, 12, kXyzw, 0, 5), {}},
    {"MOVE", false, Group(0, 12, kX | kY, 4, 5), {kFmac, 4, 0xC, 0xC, 0, 5, 0, 0, 0, 0}},
    {"MR32 writing w reads x", false, Group(1, 12, kW, 4, 5), {kFmac, 4, kW, kX, 0, 5, 0, 0, 0, 0}},
    {"MR32 writing x reads y", false, Group(1, 12, kX, 4, 5), {kFmac, 4, kX, kY, 0, 5, 0, 0, 0, 0}},
    {"LQI", false, Group(0, 13, kXyzw, 4, 5), {kFmac, 4, 15, 0, 0, 0, 0, 1u << 5, 1u << 5, 0}},
    {"SQD", false, Group(3, 13, kZ, 4, 5), {kFmac, 0, 0, kZ, 0, 5, 0, 1u << 4, 1u << 4, 0}},
    {"MTIR reads one lane", false, Group(0, 15, Fsf(2, 0), 4, 5), {kFmac, 0, 0, kZ, 0, 5, 0, 1u << 4, 0, 0}},
    {"MFIR", false, Group(1, 15, kXyzw, 4, 5), {kFmac, 4, 15, 0, 0, 0, 0, 0, 1u << 5, 0}},
    {"ILWR: latency 4", false, Group(2, 15, kX, 4, 5), {kIalu, 0, 0, 0, 0, 0, 0, 1u << 4, 1u << 5, 4}},
    {"RNEXT", false, Group(0, 16, kX, 4, 0), {kFmac, 4, kX, 0, 0, 0, 0, U::R, U::R, 0}},
    {"RXOR", false, Group(3, 16, Fsf(3, 0), 0, 5), {kFmac, 0, 0, kW, 0, 5, 0, U::R, U::R, 0}},
    {"MFP", false, Group(0, 25, kY, 4, 0), {kFmac, 4, kY, 0, 0, 0, 0, 0, U::P, 0}},
    {"XITOP", false, Group(1, 26, 0, 6, 0), {kIalu, 0, 0, 0, 0, 0, 0, 1u << 6, 0, 0}},
    {"XGKICK", false, Group(0, 27, 0, 0, 7), {kXgkick, 0, 0, 0, 0, 0, 0, 0, 1u << 7, 0}},
    {"DIV reads lane fsf of fs and ftf of ft", false, Group(0, 14, Fsf(1, 2), 3, 2),
     {kFdiv, 0, 0, kY, kZ, 2, 3, U::Q, 0, 7}},
    {"SQRT reads no fs lane", false, Group(1, 14, Fsf(1, 3), 3, 2), {kFdiv, 0, 0, 0, kW, 0, 3, U::Q, 0, 7}},
    {"RSQRT", false, Group(2, 14, Fsf(0, 0), 3, 2), {kFdiv, 0, 0, kX, kX, 2, 3, U::Q, 0, 13}},
    {"WAITQ only waits", false, Group(3, 14, 0, 0, 0), {kFdiv, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"ESADD: fs by dest", false, Group(0, 28, kXyzw, 0, 6), {kEfu, 0, 0, 15, 0, 6, 0, U::P, 0, 11}},
    {"ERSQRT: one lane", false, Group(1, 30, Fsf(2, 0), 0, 6), {kEfu, 0, 0, kZ, 0, 6, 0, U::P, 0, 18}},
    {"EEXP", false, Group(2, 31, Fsf(3, 0), 0, 6), {kEfu, 0, 0, kW, 0, 6, 0, U::P, 0, 44}},
    {"EATANxz", false, Group(1, 29, kXyzw, 0, 6), {kEfu, 0, 0, 15, 0, 6, 0, U::P, 0, 54}},
    {"WAITP only waits", false, Group(3, 30, 0, 0, 0), {kEfu, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"undefined group member", false, Group(3, 31, kXyzw, 1, 2), {}},
};

VuRegUse Analyse(int unit, bool upper, uint32_t word)
{
  vuRegisterFiles[unit].code = word;
  VuRegUse use{};
  if (upper)
    (unit == 0 ? vu0RegUseUpperTable : vu1RegUseUpperTable)[word & 63](&use);
  else
    (unit == 0 ? vu0RegUseLowerTable : vu1RegUseLowerTable)[word >> 25](&use);
  return use;
}

TEST(VuRegUse, RecordsTellPipeRegistersLanesAndLatency)
{
  for (const Case& c : kCases)
  {
    SCOPED_TRACE(c.name);
    for (int unit = 0; unit < 2; ++unit)
    {
      const VuRegUse use = Analyse(unit, c.upper, c.word);
      EXPECT_EQ(use.pipe, c.expect.pipe);
      EXPECT_EQ(use.vfWrite, c.expect.vfWrite);
      EXPECT_EQ(use.vfWriteMask, c.expect.vfWriteMask);
      EXPECT_EQ(use.vfRead0, c.expect.vfRead0);
      EXPECT_EQ(use.vfRead0Mask, c.expect.vfRead0Mask);
      EXPECT_EQ(use.vfRead1, c.expect.vfRead1);
      EXPECT_EQ(use.vfRead1Mask, c.expect.vfRead1Mask);
      EXPECT_EQ(use.viWrite, c.expect.viWrite);
      EXPECT_EQ(use.viRead, c.expect.viRead);
      EXPECT_EQ(use.cycles, c.expect.cycles);
    }
  }
}

} // namespace
