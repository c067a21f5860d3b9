// The recompilers' code area: near the module, writable and executable, with a guard page that
// faults at the end of each part.
#include "common/RecompilerCodeArea.h"

#include "common/Error.h"
#include "common/emitter/CodeBuffer.h"
#include "common/emitter/Calls.h"
#include "common/emitter/CodePosition.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>

// The first and last byte of this program, from the linker.
extern "C" char __executable_start[];
extern "C" char _end[];

namespace {

int64_t Distance(const void* a, const void* b)
{
  return static_cast<int64_t>(reinterpret_cast<uintptr_t>(a) - reinterpret_cast<uintptr_t>(b));
}

void VEMUX_JIT_CALL HostFunctionInTheModule()
{
}

} // namespace

TEST(RecompilerCodeArea, LiesWithin2GiBOfEveryByteOfTheModule)
{
  Error error;
  uint8_t* const base = RecompilerCodeArea::Base(&error);
  ASSERT_NE(base, nullptr) << error.description;
  EXPECT_EQ(RecompilerCodeArea::Base(), base);
  uint8_t* const end = base + RecompilerCodeArea::kTotalSize;
  constexpr int64_t kReach = int64_t{1} << 31;
  for (const void* module_byte : {static_cast<const void*>(__executable_start), static_cast<const void*>(_end)})
  {
    EXPECT_LT(std::abs(Distance(base, module_byte)), kReach);
    EXPECT_LT(std::abs(Distance(end, module_byte)), kReach);
  }

  // So a call from the last part's end reaches a host function directly.
  ScopedCodePosition restore;
  x86Emitter::SetCodePointer(end - 0x2000);
  x86Emitter::EmitCallRegArgs64(HostFunctionInTheModule);
  EXPECT_EQ(*(end - 0x2000), 0xE8);
}

TEST(RecompilerCodeArea, EveryPartIsWritableUpToItsGuardPage)
{
  uint8_t* const base = RecompilerCodeArea::Base();
  ASSERT_NE(base, nullptr);
  for (size_t guard : RecompilerCodeArea::kGuardOffsets)
  {
    base[guard - 1] = 0xC3;
    EXPECT_EQ(base[guard - 1], 0xC3);
  }
}

TEST(RecompilerCodeAreaDeathTest, WritingIntoAGuardPageFaults)
{
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (size_t guard : RecompilerCodeArea::kGuardOffsets)
  {
    SCOPED_TRACE(guard);
    EXPECT_EXIT(
      {
        volatile uint8_t* const base = RecompilerCodeArea::Base();
        base[guard] = 0xC3;
        std::exit(0);
      },
      testing::KilledBySignal(SIGSEGV), "");
  }
}
