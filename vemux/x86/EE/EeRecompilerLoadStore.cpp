// The generators of the EE's loads and stores: the aligned forms, the quadword forms that ignore
// the low four address bits, the unaligned word and doubleword pairs with their byte merges, and
// the FPU word transfers. The address is rs's low word plus the sign-extended offset; a known rs
// gives a compile-time address, anything else a run-time one in ECX.
#include "vemux/x86/EE/EeRecompiler.h"
#include "vemux/x86/EE/EeRecompilerLoop.h"
#include "vemux/x86/EE/EeRecompilerMemory.h"

#include "vemux/x86/CompileState.h"
#include "vemux/x86/EE/EeAnalysis.h"
#include "vemux/x86/EeInstUsage.h"
#include "vemux/x86/RegCache/RegCache.h"

#include "common/emitter/Emitter.h"
#include "vemux/EE/EeInterpreterFields.h"
#include "vemux/VU/VuCop2.h"
#include "vemux/VU/VuProgramControl.h"
#include "vemux/VU/VuRegisters.h"

#include <iterator>

using namespace x86Emitter;

namespace {

constexpr uint32_t kTimersStart = 0x10000000;
constexpr uint32_t kTimersEnd = 0x10002000;

int32_t Offset()
{
  return static_cast<int16_t>(EeInterpreter::ImmediateField());
}

// A GPR's general register: the one holding it, or one made now where reading the GPR would make
// it (read again later and not wanted in an XMM register); -1 for none. With `lowWord` only the
// low word is used.
int GprRegister(int gpr, bool lowWord)
{
  const int mode = AllocMode::Read | (lowWord ? AllocMode::Low32 : 0);
  const int reg = _checkX86reg(AllocGpr, gpr, mode);
  if (reg >= 0 || _xmmRegHasMode(AllocGpr, gpr, 0) || (recCurrentUsage && eeUsageWantsXmm(recCurrentUsage->gpr[gpr])))
    return reg;
  return _cacheGPRinX86IfUsed(gpr, mode);
}

// ECX = rs + offset: one MOV for a known rs, one LEA from rs's register.
void AddressToEcx()
{
  const int rs = recRs();
  if (eeRecIsConst(rs))
  {
    EmitMovRegImm(ECX, static_cast<uint32_t>(eeRecConstValues[rs]) + static_cast<uint32_t>(Offset()), false);
    return;
  }
  const int s = GprRegister(rs, true);
  if (s >= 0 && Offset() != 0)
  {
    // LEA keeps the flags, so the emitter writes it as the single instruction it is.
    EmitLea(ECX, MakeMemOperand(RegOperand{8, s}, NoRegister, 1, Offset()), true);
    return;
  }
  recLoadGPRToHost(ECX, rs, true);
  if (Offset() != 0)
    EmitAluRegImm(kAdd, ECX, Offset());
}

// The compile-time address when rs is known and the access is aligned for its width; the other
// cases take the run-time path, which checks the alignment.
bool KnownAddress(int bytes, uint32_t* address)
{
  if (!eeRecIsConst(recRs()))
    return false;
  *address = static_cast<uint32_t>(eeRecConstValues[recRs()]) + static_cast<uint32_t>(Offset());
  return bytes > 8 || (*address & (bytes - 1)) == 0;
}

int RtGeneral()
{
  return _obtainX86reg(AllocGpr, recRt(), AllocMode::Write);
}

int RtQuad()
{
  return _allocGPRtoXMMreg(recRt(), AllocMode::Write);
}

int FtSingle()
{
  return _bindFPRtoXMMreg(recRt(), AllocMode::Write);
}

// A timer register read with a known address brings time up to date at once: the block ends
// after the instruction with an event test.
void EndBlockAfterTimerRead(int bits, uint32_t address)
{
  if (bits > 32 || address < kTimersStart || address >= kTimersEnd || recInDelaySlot)
    return;
  recFlushForCall(FlushFlags::Everything);
  recBranchKind = 2;
}

template <int Bits, bool Sign>
void recLoad()
{
  const RecDestination dest = recRt() != 0 ? RtGeneral : nullptr;
  uint32_t address;
  if (KnownAddress(Bits / 8, &address))
  {
    vtlbGenReadConst(Bits, Sign, false, address, dest);
    EndBlockAfterTimerRead(Bits, address);
    return;
  }
  AddressToEcx();
  vtlbGenRead(Bits, Sign, false, ECX, dest, !recLoopAlignedAccess(recRs(), Offset(), Bits / 8));
}

void recLQ()
{
  const RecDestination dest = recRt() != 0 ? RtQuad : nullptr;
  uint32_t address;
  if (KnownAddress(16, &address))
  {
    vtlbGenReadQuadConst(address & ~15u, dest);
    return;
  }
  AddressToEcx();
  EmitAluRegImm(kAnd, ECX, static_cast<int32_t>(~15u));
  vtlbGenReadQuad(dest);
}

void recLWC1()
{
  uint32_t address;
  if (KnownAddress(4, &address))
  {
    vtlbGenReadConst(32, false, true, address, FtSingle);
    return;
  }
  AddressToEcx();
  vtlbGenRead(32, false, true, ECX, FtSingle, true);
}

VEMUX_JIT_CALL void Cop2CatchUpVu0()
{
  cop2CatchUpVu0();
}

VEMUX_JIT_CALL void Cop2FinishVu0()
{
  if (vpuStat() & VpuStat::Vu0Running)
    vu0FinishMicroProgram();
}

// Before LQC2 and SQC2, as the block's COP2 analysis asks: VU0 brought up to the EE, or its micro
// program finished.
void EmitCop2TransferSync()
{
  const uint32_t info = recCurrentUsage ? recCurrentUsage->info : EeCop2Info::SyncVu0;
  if (!(info & (EeCop2Info::SyncVu0 | EeCop2Info::FinishMicro)))
    return;
  recFlushForCall(FlushFlags::ReleaseVu0 | FlushFlags::ReleaseXmm);
  EmitCallRegArgs32(HostFunction((info & EeCop2Info::FinishMicro) ? Cop2FinishVu0 : Cop2CatchUpVu0));
}

int FtVector()
{
  return _bindVFtoXMMreg(recRt(), AllocMode::Write);
}

// VF[rt] of VU0 from the quadword at (rs + offset) AND NOT 15; VF0 stays constant, the read still
// happens. A TLB miss leaves the block before VF[rt] changes.
void recLQC2()
{
  EmitCop2TransferSync();
  const RecDestination dest = recRt() != 0 ? FtVector : nullptr;
  uint32_t address;
  if (KnownAddress(16, &address))
  {
    vtlbGenReadQuadConst(address & ~15u, dest);
    return;
  }
  AddressToEcx();
  EmitAluRegImm(kAnd, ECX, static_cast<int32_t>(~15u));
  vtlbGenReadQuad(dest);
}

// The quadword at (rs + offset) AND NOT 15 from VU0's VF[rt].
void recSQC2()
{
  EmitCop2TransferSync();
  const int data = _bindVFtoXMMreg(recRt(), AllocMode::Read);
  uint32_t address;
  if (KnownAddress(16, &address))
  {
    vtlbGenWriteConst(128, true, address & ~15u, data);
    return;
  }
  AddressToEcx();
  EmitAluRegImm(kAnd, ECX, static_cast<int32_t>(~15u));
  vtlbGenWrite(128, true, ECX, data, true);
}

// The general register a store of `bits` takes rt's value from: rt's own register where it has
// one, otherwise RDX loaded now (zero and known values always). A store of a word or less takes
// only the low word.
int StoreValueRegister(int bits)
{
  const int rt = recRt();
  const bool lowWord = bits <= 32;
  if (rt != 0 && !eeRecIsConst(rt))
  {
    const int reg = GprRegister(rt, lowWord);
    if (reg >= 0)
      return reg;
  }
  if (lowWord)
    recLoadGPRToHost(RDX, rt, true);
  else
    recLoadGPRToHost64(RDX, rt, true);
  return RDX.id;
}

// The value goes out of rt's register or RDX (an XMM register for 128 bits and SWC1) at the
// address.
template <int Bits>
void recStore()
{
  const bool xmm = Bits == 128;
  const int data = xmm ? _allocGPRtoXMMreg(recRt(), AllocMode::Read) : StoreValueRegister(Bits);
  uint32_t address;
  if (KnownAddress(Bits / 8, &address))
  {
    vtlbGenWriteConst(Bits, xmm, Bits == 128 ? address & ~15u : address, data);
    return;
  }
  AddressToEcx();
  if (Bits == 128)
    EmitAluRegImm(kAnd, ECX, static_cast<int32_t>(~15u));
  vtlbGenWrite(Bits, xmm, ECX, data, !recLoopAlignedAccess(recRs(), Offset(), Bits / 8));
}

void recSWC1()
{
  const int data = _bindFPRtoXMMreg(recRt(), AllocMode::Read);
  uint32_t address;
  if (KnownAddress(4, &address))
  {
    vtlbGenWriteConst(32, true, address, data);
    return;
  }
  AddressToEcx();
  vtlbGenWrite(32, true, ECX, data, true);
}

// The unaligned forms: the naturally aligned word (doubleword) around the address is read into
// RAX, and ECX is left holding the bit shift 8k for the byte offset k. Answers the callee-saved
// temporary that keeps the address.
int ReadAroundAddress(int bits)
{
  const int bytes = bits / 8;
  AddressToEcx();
  const int tmp = _obtainX86reg(AllocTemp, 0, AllocMode::Write | AllocMode::CalleeSaved);
  const RegOperand tmp32{4, tmp};
  EmitMovRegReg(tmp32, ECX);
  EmitAluRegImm(kAnd, ECX, ~(bytes - 1));
  vtlbGenRead(bits, false, false, ECX, nullptr);
  EmitMovRegReg(ECX, tmp32);
  EmitAluRegImm(kAnd, ECX, bytes - 1);
  EmitShiftRegImm(kShl, ECX, 3);
  return tmp;
}

// Writes RDX back at the aligned address the temporary keeps, and frees it.
void WriteAroundAddress(int bits, int tmp)
{
  EmitMovRegReg(ECX, RegOperand{4, tmp});
  EmitAluRegImm(kAnd, ECX, ~(bits / 8 - 1));
  _dropX86reg(tmp);
  vtlbGenWrite(bits, false, ECX, RDX.id);
}

// RDX = the mask `ones` shifted by CL (`left` or right) in a register of `size` bytes, inverted
// when `invert`.
void ShiftedMask(int size, int64_t ones, bool left, bool invert)
{
  const RegOperand rdx = ViewAs(RDX, size);
  EmitMovRegImm64(RDX, ones, false);
  EmitShiftRegCl(left ? kShl : kShr, rdx);
  if (invert)
    EmitUnaryGroupReg(kNot, rdx);
}

// ECX = bits - 8 - ECX: the shift of the other side of the merge.
void ComplementShift(int bits)
{
  EmitUnaryGroupReg(kNeg, ECX);
  EmitAluRegImm(kAdd, ECX, bits - 8);
}

// rt = sext32((rt32 & (0x00FFFFFF >> 8k)) | (word << (24 - 8k))).
void recLWL()
{
  _dropX86reg(ReadAroundAddress(32));
  if (recRt() == 0)
    return;
  const RegOperand t{8, _obtainX86reg(AllocGpr, recRt(), AllocMode::Read | AllocMode::Write)};
  ShiftedMask(4, 0x00FFFFFF, false, false);
  EmitAluRegReg(kAnd, EDX, ViewAs(t, 4));
  ComplementShift(32);
  EmitShiftRegCl(kShl, EAX);
  EmitAluRegReg(kOr, EAX, EDX);
  EmitMovsxdRegReg(t, EAX);
}

// k = 0: rt = sext32(word); otherwise rt's low word = (rt32 & ~(0xFFFFFFFF >> 8k)) | (word >> 8k)
// and its upper word stays.
void recLWR()
{
  _dropX86reg(ReadAroundAddress(32));
  if (recRt() == 0)
    return;
  const RegOperand t{8, _obtainX86reg(AllocGpr, recRt(), AllocMode::Read | AllocMode::Write)};
  EmitTestRegReg(ECX, ECX);
  ForwardJump merge, done;
  BeginForwardJump(&merge, 1, kCondNZ);
  EmitMovsxdRegReg(t, EAX);
  BeginForwardJump(&done, 1, kCondAlways);
  SetForwardJumpTarget(merge, 1);
  // The mask keeps rt's upper word and the bytes above the loaded ones.
  ShiftedMask(4, 0xFFFFFFFF, false, false);
  EmitUnaryGroupReg(kNot, RDX);
  EmitAluRegReg(kAnd, t, RDX);
  EmitShiftRegCl(kShr, EAX);
  EmitAluRegReg(kOr, t, RAX);
  SetForwardJumpTarget(done, 1);
}

// rt = (rt & (0x00FFFFFFFFFFFFFF >> 8k)) | (doubleword << (56 - 8k)).
void recLDL()
{
  _dropX86reg(ReadAroundAddress(64));
  if (recRt() == 0)
    return;
  const RegOperand t{8, _obtainX86reg(AllocGpr, recRt(), AllocMode::Read | AllocMode::Write)};
  ShiftedMask(8, 0x00FFFFFFFFFFFFFF, false, false);
  EmitAluRegReg(kAnd, t, RDX);
  ComplementShift(64);
  EmitShiftRegCl(kShl, RAX);
  EmitAluRegReg(kOr, t, RAX);
}

// rt = (doubleword >> 8k) | (rt & ~(all ones >> 8k)).
void recLDR()
{
  _dropX86reg(ReadAroundAddress(64));
  if (recRt() == 0)
    return;
  const RegOperand t{8, _obtainX86reg(AllocGpr, recRt(), AllocMode::Read | AllocMode::Write)};
  ShiftedMask(8, -1, false, true);
  EmitAluRegReg(kAnd, t, RDX);
  EmitShiftRegCl(kShr, RAX);
  EmitAluRegReg(kOr, t, RAX);
}

// The stores read the word (doubleword) first, as the interpreter does, so a TLB miss is the
// load's. `left`: SWL/SDL put rt's high bytes at and below the address; otherwise SWR/SDR put its
// low bytes at and above it.
template <int Bits, bool Left>
void recStoreMerged()
{
  const int size = Bits / 8;
  const int tmp = ReadAroundAddress(Bits);
  if (Left)
    ComplementShift(Bits);
  // The memory bytes that stay: ~(ones >> s) for the left forms, ~(ones << s) for the right ones.
  ShiftedMask(size, -1, !Left, true);
  EmitAluRegReg(kAnd, ViewAs(RAX, size), ViewAs(RDX, size));
  recLoadGPRToHost64(RDX, recRt(), false);
  EmitShiftRegCl(Left ? kShr : kShl, ViewAs(RDX, size));
  EmitAluRegReg(kOr, ViewAs(RDX, size), ViewAs(RAX, size));
  WriteAroundAddress(Bits, tmp);
}

constexpr uint32_t Op(uint32_t opcode)
{
  return opcode << 26;
}

const EeRecGeneratorEntry kLoadStoreGenerators[] = {
  {Op(0x20), recLoad<8, true>},  {Op(0x24), recLoad<8, false>},  {Op(0x21), recLoad<16, true>},
  {Op(0x25), recLoad<16, false>}, {Op(0x23), recLoad<32, true>}, {Op(0x27), recLoad<32, false>},
  {Op(0x37), recLoad<64, false>}, {Op(0x1E), recLQ},             {Op(0x31), recLWC1},
  {Op(0x28), recStore<8>},        {Op(0x29), recStore<16>},      {Op(0x2B), recStore<32>},
  {Op(0x3F), recStore<64>},       {Op(0x1F), recStore<128>},     {Op(0x39), recSWC1},
  {Op(0x22), recLWL},             {Op(0x26), recLWR},            {Op(0x1A), recLDL},
  {Op(0x1B), recLDR},             {Op(0x2A), recStoreMerged<32, true>}, {Op(0x2E), recStoreMerged<32, false>},
  {Op(0x2C), recStoreMerged<64, true>}, {Op(0x2D), recStoreMerged<64, false>},
  {Op(0x36), recLQC2},            {Op(0x3E), recSQC2},
};

} // namespace

void recRegisterLoadStoreGenerators()
{
  recAddGenerators(kLoadStoreGenerators, static_cast<int>(std::size(kLoadStoreGenerators)));
}
