#include "common/Jmpctx.h"

#include <cstddef>

static_assert(offsetof(jmpctx, rip) == 0 && offsetof(jmpctx, rbx) == 8 && offsetof(jmpctx, rsp) == 16 &&
              offsetof(jmpctx, rbp) == 24 && offsetof(jmpctx, r12) == 32 && offsetof(jmpctx, r15) == 56,
              "the assembly below relies on this layout");

// rdi holds the buffer, esi the resume value (System V).
asm(R"(
  .text
  .globl jmpctx_save
  .hidden jmpctx_save
  .type jmpctx_save, @function
  .p2align 4
jmpctx_save:
  movq (%rsp), %rax
  movq %rax, 0(%rdi)
  movq %rbx, 8(%rdi)
  leaq 8(%rsp), %rax
  movq %rax, 16(%rdi)
  movq %rbp, 24(%rdi)
  movq %r12, 32(%rdi)
  movq %r13, 40(%rdi)
  movq %r14, 48(%rdi)
  movq %r15, 56(%rdi)
  xorl %eax, %eax
  ret
  .size jmpctx_save, .-jmpctx_save

  .globl jmpctx_resume
  .hidden jmpctx_resume
  .type jmpctx_resume, @function
  .p2align 4
jmpctx_resume:
  movl %esi, %eax
  movq 8(%rdi), %rbx
  movq 16(%rdi), %rsp
  movq 24(%rdi), %rbp
  movq 32(%rdi), %r12
  movq 40(%rdi), %r13
  movq 48(%rdi), %r14
  movq 56(%rdi), %r15
  jmpq *0(%rdi)
  .size jmpctx_resume, .-jmpctx_resume
)");
