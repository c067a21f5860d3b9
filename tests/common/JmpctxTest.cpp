#include "common/Jmpctx.h"

#include <gtest/gtest.h>

#include <cstdint>

// Register-level check in assembly, since compiled C++ keeps nothing in registers across a
// returns-twice call: SaveWithMarkers puts the markers 1 to 6 into RBX, RBP, R12-R15, saves,
// and calls ClobberAndResume, which overwrites those registers with -1 and resumes with 9. After
// the jump it stores the six registers to `seen` and returns what the save returned.
extern "C" {
int vemux_test_save_with_markers(jmpctx* ctx, uint64_t* seen);
void vemux_test_clobber_and_resume(jmpctx* ctx);
}

asm(R"(
  .text
  .hidden vemux_test_save_with_markers
  .globl vemux_test_save_with_markers
  .type vemux_test_save_with_markers, @function
vemux_test_save_with_markers:
  pushq %rbx
  pushq %rbp
  pushq %r12
  pushq %r13
  pushq %r14
  pushq %r15
  pushq %rsi
  pushq %rdi
  subq $8, %rsp
  movq $1, %rbx
  movq $2, %rbp
  movq $3, %r12
  movq $4, %r13
  movq $5, %r14
  movq $6, %r15
  call jmpctx_save
  testl %eax, %eax
  jnz 1f
  movq 8(%rsp), %rdi
  call vemux_test_clobber_and_resume
1:
  movq 16(%rsp), %rsi
  movq %rbx, 0(%rsi)
  movq %rbp, 8(%rsi)
  movq %r12, 16(%rsi)
  movq %r13, 24(%rsi)
  movq %r14, 32(%rsi)
  movq %r15, 40(%rsi)
  addq $24, %rsp
  popq %r15
  popq %r14
  popq %r13
  popq %r12
  popq %rbp
  popq %rbx
  ret
  .size vemux_test_save_with_markers, .-vemux_test_save_with_markers

  .hidden vemux_test_clobber_and_resume
  .globl vemux_test_clobber_and_resume
  .type vemux_test_clobber_and_resume, @function
vemux_test_clobber_and_resume:
  movq $-1, %rbx
  movq $-1, %rbp
  movq $-1, %r12
  movq $-1, %r13
  movq $-1, %r14
  movq $-1, %r15
  subq $4096, %rsp
  movl $9, %esi
  jmp jmpctx_resume
  .size vemux_test_clobber_and_resume, .-vemux_test_clobber_and_resume
)");

namespace {

jmpctx g_ctx;
int g_destructors_run = 0;

struct CountsDestruction
{
  ~CountsDestruction() { g_destructors_run++; }
};

[[noreturn]] __attribute__((noinline)) void Resume(int value)
{
  jmpctx_resume(&g_ctx, value);
}

// Called through a pointer the compiler cannot see through, so the recursion below ends for it.
void (*volatile g_resume)(int) = Resume;

__attribute__((noinline)) int Recurse(int depth, int value)
{
  volatile char stack_use[256];
  stack_use[0] = static_cast<char>(depth);
  if (depth == 0)
  {
    g_resume(value);
    return 0;
  }
  return Recurse(depth - 1, value) + stack_use[0];
}

__attribute__((noinline)) void SaveThenResumeFromDeepDown(int value)
{
  volatile int returns = 0;
  const int result = jmpctx_save(&g_ctx);
  returns = returns + 1;
  if (returns == 1)
  {
    EXPECT_EQ(result, 0);
    Recurse(200, value);
  }
  // 0 is passed through unchanged: the save appears to return 0 a second time.
  EXPECT_EQ(returns, 2);
  EXPECT_EQ(result, value);
}

// Abandons a frame that holds an object with a destructor: the jump skips it by design.
[[noreturn]] __attribute__((noinline)) void ResumeOverDestructor(int value)
{
  CountsDestruction skipped;
  (void)skipped;
  jmpctx_resume(&g_ctx, value);
}

} // namespace

TEST(Jmpctx, ResumeRestoresTheCalleeSavedRegistersAndStack)
{
  jmpctx ctx;
  uint64_t seen[6] = {};
  EXPECT_EQ(vemux_test_save_with_markers(&ctx, seen), 9);
  for (int i = 0; i < 6; i++)
    EXPECT_EQ(seen[i], static_cast<uint64_t>(i + 1)) << "register " << i;
}

TEST(Jmpctx, ResumeMakesTheSaveReturnTheValue)
{
  for (int value : {7, -3, 0})
  {
    SCOPED_TRACE(value);
    SaveThenResumeFromDeepDown(value);
  }
}

TEST(Jmpctx, AbandonedFramesRunNoDestructors)
{
  g_destructors_run = 0;
  volatile bool resumed = false;
  if (jmpctx_save(&g_ctx) == 0)
    ResumeOverDestructor(1);
  resumed = true;
  EXPECT_TRUE(resumed);
  EXPECT_EQ(g_destructors_run, 0);
}
