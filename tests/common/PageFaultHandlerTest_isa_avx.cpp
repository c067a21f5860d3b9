// The fault handler's deferred work: it runs on the faulting thread after the signal handler, sees
// the interrupted code's registers and may change them, and everything it does not change (the
// flags, the other general registers, the whole vector state) is as the interrupted code left it.
#include "common/PageFaultHandler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sys/mman.h>
#include <vector>

namespace {

constexpr uint64_t kR12 = 0x1212121234343434;
constexpr uint64_t kXmm3 = 0x3333333355555555;
constexpr uint64_t kR13 = 0x1313131300000013;
constexpr uint64_t kXmm5 = 0x5555555500000055;

uint8_t* g_page = nullptr;
int g_faults = 0;
uint64_t g_seenR12 = 0;
uint64_t g_seenXmm3 = 0;
bool g_seenWrite = true;
void* g_seenAddress = nullptr;

__attribute__((target("avx"))) void ClobberVectorState()
{
  asm volatile("vpcmpeqd %%ymm7, %%ymm7, %%ymm7\n\tvpxor %%ymm3, %%ymm3, %%ymm3" ::: "xmm3", "xmm7");
}

void Work(PageFaultHandler::Context& context)
{
  g_faults++;
  g_seenR12 = context.gpr[12];
  std::memcpy(&g_seenXmm3, context.xmm[3], 8);
  g_seenWrite = context.is_write;
  g_seenAddress = context.fault_address;
  // Ordinary work: allocating, a system call, the vector unit, and the registers handed back.
  std::vector<uint64_t> scratch(1000, context.gpr[12]);
  ASSERT_EQ(mprotect(g_page, 4096, PROT_READ | PROT_WRITE), 0);
  std::memset(g_page, 0x5A, 4096);
  context.gpr[12] = scratch[999] + 1;
  context.gpr[13] = kR13;
  std::memcpy(context.xmm[5], &kXmm5, 8);
  if (__builtin_cpu_supports("avx"))
    ClobberVectorState();
}

bool Owner(PageFaultHandler::Context& context)
{
  const auto* address = static_cast<const uint8_t*>(context.fault_address);
  if (address < g_page || address >= g_page + 4096)
    return false;
  context.deferred = Work;
  return true;
}

TEST(PageFaultHandler, DeferredWorkSeesAndChangesTheInterruptedRegisters)
{
  g_page = static_cast<uint8_t*>(mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(g_page, MAP_FAILED);
  ASSERT_TRUE(PageFaultHandler::Install(Owner));
  // With AVX, YMM7 is all ones across the fault (the work clears it) and its upper lane is read
  // back in the same statement, before any library call could clear upper lanes.
  const uint64_t avx = __builtin_cpu_supports("avx") ? 1 : 0;
  uint64_t upper[2] = {};

  uint32_t loaded = 0;
  uint64_t r12 = 0, r13 = 0, xmm3 = 0, xmm5 = 0;
  uint8_t carry = 0;
  asm volatile("test %[avx], %[avx]\n\t"
               "jz 1f\n\t"
               "vpcmpeqd %%ymm7, %%ymm7, %%ymm7\n\t"
               "1:\n\t"
               "mov %[m12], %%r12\n\t"
               "movq %[m3], %%xmm3\n\t"
               "xor %%r13d, %%r13d\n\t"
               "pxor %%xmm5, %%xmm5\n\t"
               "stc\n\t"
               "movl 0x88(%[page]), %[loaded]\n\t"
               "setc %[carry]\n\t"
               "mov %%r12, %[r12]\n\t"
               "mov %%r13, %[r13]\n\t"
               "movq %%xmm3, %[x3]\n\t"
               "movq %%xmm5, %[x5]\n\t"
               "test %[avx], %[avx]\n\t"
               "jz 2f\n\t"
               "vextractf128 $1, %%ymm7, %[upper]\n\t"
               "vzeroupper\n\t"
               "2:\n\t"
               : [loaded] "=&r"(loaded), [carry] "=&r"(carry), [r12] "=&r"(r12), [r13] "=&r"(r13), [x3] "=&r"(xmm3),
                 [x5] "=&r"(xmm5), [upper] "=m"(upper)
               : [page] "r"(g_page), [m12] "r"(kR12), [m3] "r"(kXmm3), [avx] "r"(avx)
               : "r12", "r13", "xmm3", "xmm5", "xmm7", "memory", "cc");

  EXPECT_EQ(g_faults, 1);
  EXPECT_FALSE(g_seenWrite);
  EXPECT_EQ(g_seenAddress, g_page + 0x88);
  EXPECT_EQ(g_seenR12, kR12);
  EXPECT_EQ(g_seenXmm3, kXmm3);
  // The access ran again once the work had made the page readable.
  EXPECT_EQ(loaded, 0x5A5A5A5Au);
  EXPECT_EQ(carry, 1);
  EXPECT_EQ(r12, kR12 + 1);
  EXPECT_EQ(r13, kR13);
  EXPECT_EQ(xmm3, kXmm3);
  EXPECT_EQ(xmm5, kXmm5);
  if (avx)
  {
    EXPECT_EQ(upper[0], ~uint64_t{0});
    EXPECT_EQ(upper[1], ~uint64_t{0});
  }
  munmap(g_page, 4096);
}

} // namespace
