// The device-blend form of each GS blend equation (A - B) x C + D, and the flags that say what the
// device alone cannot do for it.
#pragma once

#include <cstdint>

namespace GSBlendFlag
{
constexpr uint16_t kResultIsCd = 0x0001;    // the result equals Cd
constexpr uint16_t kCdSum = 0x0002;         // Cd x C + Cd: the device needs the shader's help past 1.0
constexpr uint16_t kCdProduct = 0x0004;     // Cd x C
constexpr uint16_t kCsAd = 0x0008;          // Cs x Ad into Cd or zero
constexpr uint16_t kCdPlusCs = 0x0010;      // Cd x C added to Cs
constexpr uint16_t kAdZero = 0x0020;        // Ad product with nothing added
constexpr uint16_t kCdAdCs = 0x0040;        // Cd x Ad with Cs
constexpr uint16_t kCdInvAd = 0x0080;       // Cd x (1 - Ad) style result
constexpr uint16_t kCsAdCs = 0x0100;        // Cs x Ad + Cs
constexpr uint16_t kInvAdCs = 0x0200;       // Cs x (1 - Ad)
constexpr uint16_t kMixCdFactor = 0x0400;   // shader Cs x C, device Cd x C
constexpr uint16_t kMixCsPlus = 0x0800;     // shader Cs x (1 + C), device Cd x C
constexpr uint16_t kMixCsMinus = 0x1000;    // shader Cs x (1 - C), device Cd x C
constexpr uint16_t kAddsToCd = 0x2000;      // source term added to Cd
constexpr uint16_t kNoCd = 0x4000;          // never reads Cd
constexpr uint16_t kNeedsShader = 0x8000;   // the device cannot express it
} // namespace GSBlendFlag

struct GSBlendTableEntry
{
  uint16_t flags;
  uint8_t op;
  uint8_t src;
  uint8_t dst;
};

// Indexed by A x 27 + B x 9 + C x 3 + D (A, B, D: 0 Cs, 1 Cd, 2 zero; C: 0 As, 1 Ad, 2 Af).
extern const GSBlendTableEntry g_gs_blend_table[81];
