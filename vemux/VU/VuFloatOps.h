// One host single-precision operation each, in the control word in force. Written as the SSE
// instruction itself so that the first operand stays the destination (a NaN pair keeps the
// first operand's NaN), nothing is fused or folded, and nothing moves across a control-word
// change.
#pragma once

inline float vuAdd(float a, float b)
{
  asm volatile("addss %1, %0" : "+x"(a) : "x"(b));
  return a;
}

inline float vuSub(float a, float b)
{
  asm volatile("subss %1, %0" : "+x"(a) : "x"(b));
  return a;
}

inline float vuMul(float a, float b)
{
  asm volatile("mulss %1, %0" : "+x"(a) : "x"(b));
  return a;
}
