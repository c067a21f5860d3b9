// The sound unit's register file as a guest reaches it: what is written to the two cores' windows
// and the PS1 window reads back, and each core's status register keeps the unit's own value.
#include "Spu2TestMachine.h"

#include "vemux/IOP/IopMemory.h"

namespace {

class Spu2RegistersTest : public Spu2Test
{};

struct RegisterCase
{
  const char* name;
  uint32_t address;
  uint16_t value;
  uint16_t reads;
};

const RegisterCase kRegisterCases[] = {
    {"core 0 voice pitch", 0xBF900004, 0x1234, 0x1234},
    {"core 1 voice pitch", 0xBF900404, 0x4321, 0x4321},
    {"core 0 attributes", 0xBF90019A, 0x8000, 0x8000},
    {"core 0 transfer address, high", 0xBF9001A8, 0x000F, 0x000F},
    {"core 0 transfer address, low", 0xBF9001AA, 0xABCD, 0xABCD},
    {"core 1 transfer address, low", 0xBF9005AA, 0x0100, 0x0100},
    {"core 0 status", 0xBF900344, 0x0000, 0x0080},
    {"core 1 status", 0xBF900744, 0xFFFF, 0x0080},
    {"core 0 master volume", 0xBF900760, 0x3FFF, 0x3FFF},
    {"core 1 master volume", 0xBF900788, 0x1111, 0x1111},
    {"interrupt info", 0xBF9007C2, 0x000C, 0x000C},
    {"PS1 window voice", 0xBF801C80, 0x5555, 0x5555},
    {"PS1 window control", 0xBF801DAA, 0xC000, 0xC000},
};

TEST_F(Spu2RegistersTest, WrittenRegistersReadBackAndTheStatusIsTheUnits)
{
  const std::vector<uint8_t> program = Spu2Program("spu2-registers");
  for (const NamedProvider& provider : BothIopProviders())
  {
    SCOPED_TRACE(provider.name);
    Reset();
    iopWriteMem32(0x20000, static_cast<uint32_t>(std::size(kRegisterCases)));
    for (uint32_t i = 0; i < std::size(kRegisterCases); i++)
    {
      iopWriteMem32(0x20004 + 8 * i, kRegisterCases[i].address);
      iopWriteMem32(0x20008 + 8 * i, kRegisterCases[i].value);
    }
    ASSERT_TRUE(RunIopProgram(program, 0x10000, 10, provider.provider));
    for (uint32_t i = 0; i < std::size(kRegisterCases); i++)
      EXPECT_EQ(iopReadMem32(0x20800 + 4 * i), kRegisterCases[i].reads) << kRegisterCases[i].name;
  }
}

} // namespace
