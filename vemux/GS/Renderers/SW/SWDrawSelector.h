#pragma once

#include <cstdint>

#ifndef VEMUX_ISA
#error "The software renderer is compiled once per vector level."
#endif

namespace VEMUX_ISA {

// The 64-bit key of a software draw: every per-pixel choice that is constant over the draw. It
// names the pixel pipeline variant and keys the tables of specialised functions. Bits 58-63 are
// always 0.
union SWDrawSelector
{
  __extension__ struct
  {
    uint64_t fpsm : 2;   // frame format class: 0 32-bit, 1 24-bit, 2 16-bit, 3 frame not used
    uint64_t zpsm : 2;   // depth format class, same coding
    uint64_t ztst : 2;   // 1 none (write only), 2 greater or equal, 3 greater
    uint64_t atst : 3;   // alpha test (NEVER .. NOTEQUAL)
    uint64_t afail : 2;  // alpha-fail mode
    uint64_t iip : 1;    // Gouraud shading
    uint64_t tfx : 3;    // 0 modulate, 1 decal, 2 highlight, 3 highlight2, 4 no texture
    uint64_t tcc : 1;
    uint64_t fst : 1;    // texture coordinates need no per-pixel divide
    uint64_t ltf : 1;    // bilinear filtering
    uint64_t tlu : 1;    // palette lookup
    uint64_t fge : 1;
    uint64_t date : 1;
    uint64_t abe : 1;
    uint64_t abea : 2;
    uint64_t abeb : 2;
    uint64_t abec : 2;
    uint64_t abed : 2;
    uint64_t pabe : 1;
    uint64_t aa1 : 1;
    uint64_t fwrite : 1;
    uint64_t ftest : 1;
    uint64_t rfb : 1;    // the frame must be read
    uint64_t zwrite : 1;
    uint64_t ztest : 1;
    uint64_t zoverflow : 1;  // depths reach 2^31
    uint64_t zclamp : 1;     // depths exceed the depth format's range
    uint64_t wms : 2;
    uint64_t wmt : 2;
    uint64_t datm : 1;
    uint64_t cclamp : 1;
    uint64_t fba : 1;
    uint64_t dthe : 1;
    uint64_t prim : 2;
    uint64_t edge : 1;   // only in the key of the edge pass
    uint64_t tw : 3;     // texture row width exponent minus 3
    uint64_t lcm : 1;    // constant level of detail
    uint64_t mmin : 2;   // 0 no mip levels, 1 nearest level, 2 between levels
    uint64_t notest : 1; // a sprite aligned to the pipeline step that needs no per-pixel test
    uint64_t zequal : 1; // every depth of the draw is equal
    uint64_t : 6;
  };
  uint64_t key;
};

static_assert(sizeof(SWDrawSelector) == 8);

// Before any rule applies: no frame or depth buffer, alpha test ALWAYS, no texture and every
// blend selector 3; the primitive class goes to bits 47-48.
constexpr uint64_t kSWSelectorInitial = 0x3FC0404F;

// The fields a setup-primitive function depends on: iip, tfx, tcc, fst, fge, fwrite, ftest,
// zwrite, ztest, zoverflow, prim, notest and zequal.
constexpr uint64_t kSWSetupKeyMask = 0x0301803B0009F800;

// The key of the antialiased edge pass: the selector with zwrite (bit 35) cleared and edge
// (bit 49) set.
constexpr uint64_t SWEdgeKey(uint64_t selector)
{
  return (selector & 0xFFFDFFF7FFFFFFFF) | 0x0002000000000000;
}

} // namespace VEMUX_ISA
