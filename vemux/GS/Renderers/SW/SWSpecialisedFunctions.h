#pragma once

#include "vemux/GS/Renderers/SW/SWScanlineLocals.h"
#include "vemux/GS/Renderers/SW/SWSpecialisedKeys.h"

#include <cstdint>

// The specialised drawing functions as the tables see them: the templates, which are defined and
// instantiated in the specialisation sources only, the normalised keys they are built for, and the
// lists of what each source instantiates.

namespace VEMUX_ISA {

// The key a draw-scanline function is built for: fields its code does not depend on are cleared,
// so selectors that differ only there share one function. The wrap modes act through data and
// the alpha test (atst, afail, ftest) is chosen at run time; without depth or texture the
// primitive class changes nothing, and a sprite's depth is constant whatever zequal says.
constexpr uint64_t SWDrawCodeKey(uint64_t key)
{
  const SWKey k{key};
  uint64_t code = key & ~(0xFull << 39 | 0x1Full << 6 | 1ull << 33);
  if (k.prim() == 3)
    code &= ~(1ull << 57);
  if (!k.zwrite() && !k.ztest() && k.tfx() == 4)
    code &= ~(3ull << 47);
  return code;
}

// What a setup-primitive function prepares, as bits; keys that need the same work share one.
enum SWSetupWork : uint32_t
{
  kSWSetupDepth = 1,           // depth offsets and step (triangles whose depth varies)
  kSWSetupSpriteDepth = 2,     // the sprite's constant depth
  kSWSetupFog = 4,
  kSWSetupUV = 8,              // integer texel coordinates
  kSWSetupSTQ = 16,            // s, t and q
  kSWSetupGouraud = 32,
  kSWSetupFlat = 64,
  kSWSetupFlatShifted = 128,   // an untextured flat colour, brought down to the channel
};
// Bits 8-9 of a setup plan: the flat colour's vertex, as a position in the index list.
constexpr uint32_t kSWSetupProvokingShift = 8;

constexpr uint32_t SWSetupPlan(uint64_t key)
{
  const SWKey k{key};
  const bool fb = k.fwrite() || k.ftest();
  const bool depth = k.zwrite() || k.ztest();
  const bool sprite = k.prim() == 3;
  uint32_t plan = 0;
  if (depth && !sprite && !k.zequal())
    plan |= kSWSetupDepth;
  if (depth && sprite)
    plan |= kSWSetupSpriteDepth;
  if (k.fge() && fb && !sprite)
    plan |= kSWSetupFog;
  if (fb && k.tfx() != 4)
    plan |= k.fst() ? kSWSetupUV : kSWSetupSTQ;
  // Decal with the texture's alpha takes the whole colour from the texture.
  if (fb && !(k.tfx() == 1 && k.tcc()))
  {
    if (k.iip())
    {
      plan |= kSWSetupGouraud;
    }
    else
    {
      // The last vertex of the primitive: a point's only one, a line's or sprite's second, a
      // triangle's third.
      const uint32_t provoking = k.prim() == 0 ? 0 : k.prim() == 2 ? 2 : 1;
      plan |= kSWSetupFlat | provoking << kSWSetupProvokingShift;
      if (k.tfx() == 4)
        plan |= kSWSetupFlatShifted;
    }
  }
  return plan;
}

template <uint64_t CodeKey>
void SWSpecialisedDrawScanline(int32_t pixels, int32_t left, int32_t top, const GSVertexSW& scan,
                               SWScanlineLocals& local);

template <uint32_t Plan>
void SWSpecialisedSetupPrim(const GSVertexSW* vertex, const uint16_t* index, const GSVertexSW& dscan,
                            SWScanlineLocals& local);

// The draw keys whose functions are built: every key drawn without a texture or with the
// modulate or decal function.
constexpr bool SWDrawKeyBuilt(uint64_t key)
{
  const uint32_t tfx = SWKey{key}.tfx();
  return tfx == 4 || tfx == 0 || tfx == 1;
}

// The draw functions each specialisation source instantiates, one draw key per function (the
// first row it serves).
#define SW_DRAW_FUNCTIONS_A(X)                                                                     \
  X(0x000090013FC0404C) X(0x0001101511204064) X(0x000110193FC84064) X(0x0001181711304064)         \
  X(0x0001301511204064) X(0x000190052120404D)
#define SW_DRAW_FUNCTIONS_B(X)                                                                     \
  X(0x000190053FC0404C) X(0x000190153FC04074) X(0x010190013FC0404C) X(0x020110193FC04864)         \
  X(0x0201101D12204864) X(0x020190093FC04054)

// The textured draw functions, in their own two sources.
#define SW_DRAW_FUNCTIONS_C(X)                                                                     \
  X(0x000910193FCE8064) X(0x000910193FCE8864) X(0x0009101F112E8364) X(0x0009101F112E8B64)         \
  X(0x000D101716378064) X(0x000D10193FCE8064) X(0x000D10193FCE8864) X(0x000D101D16278064)         \
  X(0x000D101D1A278064) X(0x000D101F112E8364) X(0x000D101F16378064) X(0x000D301D1A278064)         \
  X(0x0011101F112E8364) X(0x0011101F12378064) X(0x0011101F12378864) X(0x001112993FCE8064)         \
  X(0x001112993FCE8864) X(0x0011129F112E8B64) X(0x001510193FCE8064) X(0x001510193FCE8864)         \
  X(0x0015101D19278864) X(0x0015101D1A2A0864) X(0x0015101F11278764) X(0x0015101F11278F64)         \
  X(0x0015101F112E8364) X(0x0015121F113E9064) X(0x0015129F112E8B64) X(0x001514051127904C)         \
  X(0x0015301F19278F64) X(0x0019101712378864) X(0x0019101D19278864) X(0x0019101F11278F64)         \
  X(0x0019101F112E8364) X(0x001912851125804C) X(0x00191295112C8064)
#define SW_DRAW_FUNCTIONS_D(X)                                                                     \
  X(0x00191295122C8064) X(0x001912993FCE8064) X(0x001912993FCE8864) X(0x0019129F112C8364)         \
  X(0x0019129F112C8B64) X(0x0019129F112E8B64) X(0x0019301D19278864) X(0x0019301F11278B64)         \
  X(0x001D101F112E8364) X(0x001D12993FCE8064) X(0x001D12993FCE8864) X(0x001D129D112E8864)         \
  X(0x001D92851523904C) X(0x001D92851A21004C) X(0x001D92853FC1004C) X(0x001D92853FC3904C)         \
  X(0x007512993FCE8064) X(0x007512993FCE8864) X(0x009512993FCE8064) X(0x009512993FCE8864)         \
  X(0x010590013FC3804C) X(0x011190051127904C) X(0x011193853FC5104C) X(0x011D92851A21004C)         \
  X(0x011D92853FC1004C) X(0x020D128D1A258054) X(0x020D128D1A258854) X(0x020D129511268864)         \
  X(0x021512993FCE8864) X(0x0219129F112E8364) X(0x021D129511268064) X(0x021D12993FCE8864)         \
  X(0x021D129F11268364) X(0x021D129F11268B64) X(0x027512993FCE8864)

// The setup functions, one setup key per function (the first key it serves).
#define SW_SETUP_FUNCTIONS(X)                                                                      \
  X(0x0000800100004000) X(0x0001000100004000) X(0x0001000100018000) X(0x0001000100019000)         \
  X(0x0001001100004000) X(0x0001001100088000) X(0x0001001300018000) X(0x0001001300018800)         \
  X(0x0001001900080800) X(0x0001001900084000) X(0x0001001B00089000) X(0x0001800100010000)         \
  X(0x0001801100004000) X(0x0201000900018800) X(0x0201001100008000) X(0x0201001100008800)         \
  X(0x0201001900004800) X(0x0201001900088800) X(0x0201001B00088000)

} // namespace VEMUX_ISA
