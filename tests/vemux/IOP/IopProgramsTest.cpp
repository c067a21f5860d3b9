// The interpreter against qemu-user: the same compiled MIPS I bodies, run by qemu-mipsel and by
// the IOP interpreter, leave the same result region (scripts/fixtures/iop).
#include "IopTestMachine.h"

#include "vemux/IOP/IopCounters.h"
#include "vemux/IOP/IopHwRegisters.h"
#include "vemux/IOP/IopInterpreter.h"
#include "vemux/IOP/IopMemory.h"
#include "vemux/IOP/IopRegisters.h"
#include "vemux/State/SaveState.h"

#include <cstring>
#include <fstream>

namespace {

class IopProgramsTest : public IopTest
{
};

std::string Fixture(const char* name, const char* extension)
{
  return std::string(IOP_FIXTURES_DIR) + "/" + name + "." + extension;
}

// "programs": CRC-32, quicksort, string hash, Adler-32, bignum multiply in C. "instructions":
// every MIPS I integer instruction on edge operands.
TEST_F(IopProgramsTest, ResultsEqualWhatQemuComputes)
{
  for (const char* name : {"programs", "instructions"})
  {
    SCOPED_TRACE(name);
    std::string error;
    const std::vector<uint8_t> image = ReadFileBytes(Fixture(name, "bin"), &error);
    const std::vector<uint8_t> expected = ReadFileBytes(Fixture(name, "qemu"), &error);
    ASSERT_TRUE(error.empty()) << error;
    std::ifstream listing(Fixture(name, "result"));
    uint32_t result_address = 0;
    uint32_t result_size = 0;
    listing >> std::hex >> result_address >> result_size;
    ASSERT_EQ(result_size, expected.size());

    ASSERT_TRUE(RunIopProgram(image, 0x10000, 100000));
    std::vector<uint8_t> actual(result_size);
    ASSERT_TRUE(iopMemSafeReadBytes(result_address, actual.data(), result_size));
    // The first few differing words, with qemu's value and the IOP's.
    std::string differences;
    uint32_t count = 0;
    for (uint32_t offset = 0; offset < result_size; offset += 4)
    {
      uint32_t want;
      uint32_t got;
      std::memcpy(&want, expected.data() + offset, 4);
      std::memcpy(&got, actual.data() + offset, 4);
      if (got != want && count++ < 8)
        differences += " word " + std::to_string(offset / 4) + ": qemu " + std::to_string(want) + " iop " +
                       std::to_string(got) + ";";
    }
    EXPECT_EQ(count, 0u) << differences;
  }
}

// The register file, the hardware block, the counters and RAM saved part-way and loaded into a
// machine reset in between: the program ends with the same results.
TEST_F(IopProgramsTest, ProgramInterruptedBySaveAndLoadEndsTheSame)
{
  std::string error;
  const std::vector<uint8_t> image = ReadFileBytes(Fixture("programs", "bin"), &error);
  const std::vector<uint8_t> expected = ReadFileBytes(Fixture("programs", "qemu"), &error);
  ASSERT_TRUE(error.empty()) << error;
  // Ten slices do not finish it.
  ASSERT_FALSE(RunIopProgram(image, 0x10000, 10));

  std::vector<uint8_t> state;
  std::vector<uint8_t> ram(0x200000);
  std::vector<uint8_t> hardware(iopHwRegs, iopHwRegs + kIopHwBlockSize);
  {
    memSavingState saving(state);
    ASSERT_TRUE(iopFreezeCpuRegisters(saving));
    ASSERT_TRUE(iopFreezeCounters(saving));
  }
  ASSERT_TRUE(iopMemSafeReadBytes(0, ram.data(), 0x200000));

  iopResetCpu();
  iopResetMemory();
  {
    memLoadingState loading(state);
    ASSERT_TRUE(iopFreezeCpuRegisters(loading));
    ASSERT_TRUE(iopFreezeCounters(loading));
  }
  ASSERT_TRUE(iopMemSafeWriteBytes(0, ram.data(), 0x200000));
  std::copy(hardware.begin(), hardware.end(), iopHwRegs);

  bool ended = false;
  for (int i = 0; i < 100000 && !ended; i++)
  {
    iopInterpExecuteBlock(8000);
    ended = ((iopCpuRegs.cop0[IopCop0::Cause] >> 2) & 31) == 9;
  }
  ASSERT_TRUE(ended);
  std::vector<uint8_t> actual(expected.size());
  ASSERT_TRUE(iopMemSafeReadBytes(0x180000, actual.data(), static_cast<uint32_t>(actual.size())));
  EXPECT_EQ(actual, expected);
}

} // namespace
