// The search for instructions whose result the maker chooses finds each of them in its legacy and
// VEX forms, and nothing in the instructions whose results x86 defines.
#include "common/emitter/MakerDependentCode.h"

#include <gtest/gtest.h>

#include <vector>

TEST(MakerDependentCode, FindsTheDotProductsApproximationsAndFusedMultiplyAdds)
{
  const std::vector<std::vector<uint8_t>> dependent = {
    {0x66, 0x0F, 0x3A, 0x40, 0xC1, 0x71},       // dpps xmm0, xmm1, 0x71
    {0x66, 0x0F, 0x3A, 0x41, 0xC1, 0x31},       // dppd xmm0, xmm1, 0x31
    {0xC4, 0xE3, 0x71, 0x40, 0xC2, 0x71},       // vdpps xmm0, xmm1, xmm2, 0x71
    {0x0F, 0x53, 0xC1},                         // rcpps xmm0, xmm1
    {0xF3, 0x0F, 0x53, 0xC1},                   // rcpss xmm0, xmm1
    {0x0F, 0x52, 0xC1},                         // rsqrtps xmm0, xmm1
    {0xF3, 0x0F, 0x52, 0xC1},                   // rsqrtss xmm0, xmm1
    {0xC5, 0xF8, 0x53, 0xC1},                   // vrcpps xmm0, xmm1
    {0xC5, 0xF2, 0x52, 0xC2},                   // vrsqrtss xmm0, xmm1, xmm2
    {0xC4, 0xE2, 0x71, 0xB8, 0xC2},             // vfmadd231ps xmm0, xmm1, xmm2
    {0xC4, 0xE2, 0xF1, 0xA9, 0xC2},             // vfmadd213sd xmm0, xmm1, xmm2
    {0xC4, 0xE2, 0x71, 0x9C, 0xC2},             // vfnmadd132ps xmm0, xmm1, xmm2
    {0xC4, 0xE2, 0x71, 0xBA, 0xC2},             // vfmsub231ps xmm0, xmm1, xmm2
  };
  const std::vector<std::vector<uint8_t>> defined = {
    {0x0F, 0x51, 0xC1},                         // sqrtps xmm0, xmm1
    {0xF3, 0x0F, 0x51, 0xC1},                   // sqrtss xmm0, xmm1
    {0x0F, 0x58, 0xC1},                         // addps xmm0, xmm1
    {0x0F, 0x59, 0xC1},                         // mulps xmm0, xmm1
    {0xF3, 0x0F, 0x5E, 0xC1},                   // divss xmm0, xmm1
    {0xF2, 0x0F, 0x7C, 0xC1},                   // haddps xmm0, xmm1
    {0x0F, 0x5D, 0xC1},                         // minps xmm0, xmm1
    {0xC5, 0xF0, 0x59, 0xC2},                   // vmulps xmm0, xmm1, xmm2
    {0x66, 0x0F, 0x3A, 0x0A, 0xC1, 0x04},       // roundss xmm0, xmm1, 4
  };
  MakerDependentCode clean;
  for (const std::vector<uint8_t>& bytes : defined)
    clean.Add(bytes.data(), bytes.data() + bytes.size());
  EXPECT_TRUE(clean.Find().empty());

  MakerDependentCode mixed;
  for (size_t i = 0; i < dependent.size(); i++)
  {
    mixed.Add(dependent[i].data(), dependent[i].data() + dependent[i].size());
    const std::vector<uint8_t>& between = defined[i % defined.size()];
    mixed.Add(between.data(), between.data() + between.size());
  }
  EXPECT_EQ(mixed.Find().size(), dependent.size());
}
