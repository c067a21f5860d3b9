// The guest memory interface used from another thread, as the debugger does, while the EE is
// stopped: addresses whose access would raise a guest TLB miss never reach the EE's exception
// path, which belongs to the EE thread.
#include "EeMemoryFixture.h"

#include "vemux/EE/EEMemoryInterface.h"
#include "vemux/EE/EeRegisters.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace {

using EEMemoryInterfaceThreadTest = EeMemoryTest;

TEST_F(EEMemoryInterfaceThreadTest, UnmappedAddressesFromAnotherThreadAreNotValidAndChangeNothing)
{
  ee_links.interpreter = true;
  eeCpuRegs.pc = 0x00100000;
  const EeCpuRegisters before = eeCpuRegs;
  int invalid_reads = 0, refused_writes = 0, served_reads = 0;
  std::thread debugger([&] {
    EEMemoryInterface memory;
    for (uint32_t i = 0; i < 2000; ++i)
    {
      bool valid = true;
      memory.ReadU32(0x20000000 + i * 0x1000, &valid);
      invalid_reads += valid ? 0 : 1;
      memory.ReadU16(0xBA000000 + 4 * (i % 64), &valid);
      served_reads += valid ? 1 : 0;
      memory.ReadU64(0xBF000000 + 8 * (i % 64), &valid);
      invalid_reads += valid ? 0 : 1;
      refused_writes += memory.WriteU32(0xC0000000 + i * 4, i) ? 0 : 1;
    }
  });
  debugger.join();
  EXPECT_EQ(invalid_reads, 4000);
  EXPECT_EQ(refused_writes, 2000);
  EXPECT_EQ(served_reads, 2000);
  EXPECT_EQ(ee_links.cancels, 0);
  EXPECT_EQ(std::memcmp(&before, &eeCpuRegs, sizeof(before)), 0);
}

} // namespace
