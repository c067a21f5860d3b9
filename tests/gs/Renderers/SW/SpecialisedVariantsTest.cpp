// The draw-scanline frame built for untextured forms of the textured keys, which the tables do not
// hold yet: every blend, fog, alpha-test, destination-alpha and alpha-force combination of the
// keys runs here against the portable function and the plain model.
#include "SWDrawCase.h"
#include "SWTestLevel.h"

#include "vemux/GS/Renderers/SW/GSGenericFunctions.h"
#include "vemux/GS/Renderers/SW/SWDrawScanlineFrame.h"

#include <memory>
#include <random>

namespace VEMUX_ISA {
namespace {

// Each textured key with tfx 4 and every texture field cleared, where that form has no function
// in the tables.
#define SW_UNTEXTURED_VARIANTS(X)                                                                 \
  X(0x000110193FC84864) X(0x0001101F11284364) X(0x0001101F11284B64) X(0x0001101716304064)         \
  X(0x0001101D16204064) X(0x0001101D1A204064) X(0x0001101F16304064) X(0x0001301D1A204064)         \
  X(0x0001101F12304064) X(0x0001101F12304864) X(0x0001101D19204864) X(0x0001101D1A284864)         \
  X(0x0001101F11204764) X(0x0001101F11204F64) X(0x0001101F11384064) X(0x000110051120404C)         \
  X(0x0001301F19204F64) X(0x0001101712304864) X(0x0001101511284064) X(0x0001101512284064)         \
  X(0x0001301F11204B64) X(0x000190051520404C) X(0x000190051A20404C) X(0x010190051120404C)         \
  X(0x010190053FC0404C) X(0x010190051A20404C) X(0x0201100D1A204054) X(0x0201100D1A204854)         \
  X(0x0201101511204864) X(0x020110193FC84864) X(0x0201101F11284364) X(0x0201101511204064)         \
  X(0x0201101F11204364) X(0x0201101F11204B64)

struct Variant
{
  uint64_t selector;
  SWDrawScanlineFn fn;
};

#define SW_VARIANT(key) Variant{key, &SWSpecialisedDrawScanline<SWDrawCodeKey(key)>},
const Variant kVariants[] = {SW_UNTEXTURED_VARIANTS(SW_VARIANT)};
#undef SW_VARIANT

using SW_SUITE(SpecialisedVariants) = SWDrawFixture;

TEST_F(SW_SUITE(SpecialisedVariants), DrawWhatThePortableFunctionAndTheRulesDraw)
{
  std::mt19937 rng(3028);
  memory_->Randomise(rng);
  for (const Variant& v : kVariants)
  {
    for (int n = 0; n < 12; n++)
    {
      const SWDrawCase c = MakeDrawCase(*memory_, v.selector, n % 6, rng);
      const SWDrawChanges got = DrawAndCapture(*memory_, c, v.fn);
      EXPECT_TRUE(got == DrawAndCapture(*memory_, c, GenericDrawScanline))
        << "portable: selector " << std::hex << v.selector << std::dec << " left " << c.left << " pixels "
        << c.pixels << " top " << c.top;
      EXPECT_TRUE(got == ReferenceCapture(*memory_, c))
        << "rules: selector " << std::hex << v.selector << std::dec << " left " << c.left << " pixels " << c.pixels
        << " top " << c.top;
    }
  }
}

} // namespace
} // namespace VEMUX_ISA
