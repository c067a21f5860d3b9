#include "common/emitter/SentinelCall.h"

asm(R"(
  .intel_syntax noprefix

  .section .rodata
  .balign 16
xmm_sentinels:
  .quad 0x5e17000000000606, 0x5e17060606060606
  .quad 0x5e17000000000707, 0x5e17070707070707
  .quad 0x5e17000000000808, 0x5e17080808080808
  .quad 0x5e17000000000909, 0x5e17090909090909
  .quad 0x5e17000000000a0a, 0x5e170a0a0a0a0a0a
  .quad 0x5e17000000000b0b, 0x5e170b0b0b0b0b0b
  .quad 0x5e17000000000c0c, 0x5e170c0c0c0c0c0c
  .quad 0x5e17000000000d0d, 0x5e170d0d0d0d0d0d
  .quad 0x5e17000000000e0e, 0x5e170e0e0e0e0e0e
  .quad 0x5e17000000000f0f, 0x5e170f0f0f0f0f0f

  .macro check_gpr reg, value, bit
  movabs r10, \value
  cmp \reg, r10
  je 1f
  bts r11, \bit
1:
  .endm

  .macro check_xmm reg, offset, bit
  movdqa xmm0, xmmword ptr [rip + xmm_sentinels + \offset]
  pcmpeqb xmm0, \reg
  pmovmskb r10d, xmm0
  cmp r10d, 0xffff
  je 1f
  bts r11, \bit
1:
  .endm

  .text
  .globl CallWithSentinels
  .type CallWithSentinels, @function
CallWithSentinels:
  push rbp
  push rbx
  push r12
  push r13
  push r14
  push r15
  sub rsp, 56
  mov [rsp + 32], rcx
  mov [rsp + 40], rdi
  mov rcx, rsi
  movabs rbx, 0x5e17000000000003
  movabs rbp, 0x5e17000000000005
  movabs rsi, 0x5e17000000000006
  movabs rdi, 0x5e17000000000007
  movabs r12, 0x5e1700000000000c
  movabs r13, 0x5e1700000000000d
  movabs r14, 0x5e1700000000000e
  movabs r15, 0x5e1700000000000f
  movdqa xmm6, xmmword ptr [rip + xmm_sentinels + 0]
  movdqa xmm7, xmmword ptr [rip + xmm_sentinels + 16]
  movdqa xmm8, xmmword ptr [rip + xmm_sentinels + 32]
  movdqa xmm9, xmmword ptr [rip + xmm_sentinels + 48]
  movdqa xmm10, xmmword ptr [rip + xmm_sentinels + 64]
  movdqa xmm11, xmmword ptr [rip + xmm_sentinels + 80]
  movdqa xmm12, xmmword ptr [rip + xmm_sentinels + 96]
  movdqa xmm13, xmmword ptr [rip + xmm_sentinels + 112]
  movdqa xmm14, xmmword ptr [rip + xmm_sentinels + 128]
  movdqa xmm15, xmmword ptr [rip + xmm_sentinels + 144]
  call qword ptr [rsp + 40]
  xor r11d, r11d
  check_gpr rbx, 0x5e17000000000003, 0
  check_gpr rbp, 0x5e17000000000005, 1
  check_gpr rsi, 0x5e17000000000006, 2
  check_gpr rdi, 0x5e17000000000007, 3
  check_gpr r12, 0x5e1700000000000c, 4
  check_gpr r13, 0x5e1700000000000d, 5
  check_gpr r14, 0x5e1700000000000e, 6
  check_gpr r15, 0x5e1700000000000f, 7
  check_xmm xmm6, 0, 8
  check_xmm xmm7, 16, 9
  check_xmm xmm8, 32, 10
  check_xmm xmm9, 48, 11
  check_xmm xmm10, 64, 12
  check_xmm xmm11, 80, 13
  check_xmm xmm12, 96, 14
  check_xmm xmm13, 112, 15
  check_xmm xmm14, 128, 16
  check_xmm xmm15, 144, 17
  mov r10, [rsp + 32]
  mov [r10], r11
  add rsp, 56
  pop r15
  pop r14
  pop r13
  pop r12
  pop rbx
  pop rbp
  ret
  .size CallWithSentinels, . - CallWithSentinels

  .globl ClobberShadowSpace
  .type ClobberShadowSpace, @function
ClobberShadowSpace:
  mov rax, rsp
  and rax, 15
  cmp rax, 8
  mov rax, -1
  jne 2f
  mov [rsp + 8], rax
  mov [rsp + 16], rax
  mov [rsp + 24], rax
  mov [rsp + 32], rax
  lea rax, [rcx + rdx]
2:
  mov rcx, -1
  mov rdx, -1
  mov r8, -1
  mov r9, -1
  mov r10, -1
  mov r11, -1
  pcmpeqb xmm0, xmm0
  pcmpeqb xmm1, xmm1
  pcmpeqb xmm2, xmm2
  pcmpeqb xmm3, xmm3
  pcmpeqb xmm4, xmm4
  pcmpeqb xmm5, xmm5
  ret
  .size ClobberShadowSpace, . - ClobberShadowSpace

  .att_syntax prefix
)");
