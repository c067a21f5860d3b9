// The VEX forms against GNU as and llvm-mc: 256- and 128-bit lengths, the 2-byte prefix where the
// operands allow it and the 3-byte one for extended base registers.
#include "common/emitter/BinutilsOracle.h"

#include "common/emitter/simd/SimdVex.h"

#include <gtest/gtest.h>

using namespace x86Emitter;

namespace {

MemOperand At(RegOperand base, int32_t displacement, int32_t size)
{
  MemOperand mem = MakeMemOperand(base, NoRegister, 0, displacement);
  mem.access_size = size;
  return mem;
}

TEST(SimdVexEncoding, FormsMatchBinutils)
{
  ExpectEncodingsMatchBinutils({
    {"vmovups ymm0, ymmword ptr [rcx]", [] { EmitVmovupsLoad(YMM0, At(RCX, 0, 32)); }},
    {"vmovups ymmword ptr [rdx + 32], ymm1", [] { EmitVmovupsStore(At(RDX, 32, 32), YMM1); }},
    {"vmovups ymm12, ymmword ptr [rax + 64]", [] { EmitVmovupsLoad(YMM12, At(RAX, 64, 32)); }},
    {"vmovups xmm3, xmmword ptr [r10 + 16]", [] { EmitVmovupsLoad(XMM3, At(R10, 16, 16)); }},
    {"vmovaps ymm9, ymmword ptr [r10 + 64]", [] { EmitVmovapsLoad(YMM9, At(R10, 64, 32)); }},
    {"vmovaps ymmword ptr [rsp + 32], ymm5", [] { EmitVmovapsStore(At(RSP, 32, 32), YMM5); }},
    {"vpcmpeqd ymm0, ymm0, ymmword ptr [rdx]", [] { EmitVpcmpeqdMem(YMM0, YMM0, At(RDX, 0, 32)); }},
    {"vpcmpeqd ymm1, ymm12, ymmword ptr [r11 + 32]", [] { EmitVpcmpeqdMem(YMM1, YMM12, At(R11, 32, 32)); }},
    {"vpcmpeqd ymm1, ymm2, ymm3", [] { EmitVpcmpeqd(YMM1, YMM2, YMM3); }},
    {"vpcmpeqd xmm2, xmm9, xmm3", [] { EmitVpcmpeqd(XMM2, XMM9, XMM3); }},
    {"vpand ymm0, ymm0, ymm1", [] { EmitVpand(YMM0, YMM0, YMM1); }},
    {"vpand ymm8, ymm1, ymm2", [] { EmitVpand(YMM8, YMM1, YMM2); }},
    {"vpmovmskb eax, ymm0", [] { EmitVpmovmskb(EAX, YMM0); }},
    {"vpmovmskb r9d, xmm4", [] { EmitVpmovmskb(R9D, XMM4); }},
  });
}

} // namespace
