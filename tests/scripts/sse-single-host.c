/* Reads lines "<op> <mxcsr> <a> [<b>]" (op add, sub, mul, div or sqrt; hexadecimal words) and prints
   the host SSE unit's scalar single result of each under that MXCSR word, for the check of the
   MPFR model in scripts/fixtures/sse_single.py. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <xmmintrin.h>

static uint32_t run(const char *op, uint32_t a, uint32_t b) {
  float x, y;
  memcpy(&x, &a, 4);
  memcpy(&y, &b, 4);
  /* Written as instructions so that the compiler neither swaps the operands nor moves the
     operation out of the control word's reach. */
  if (strcmp(op, "add") == 0)
    __asm__ volatile("addss %1, %0" : "+x"(x) : "x"(y));
  else if (strcmp(op, "sub") == 0)
    __asm__ volatile("subss %1, %0" : "+x"(x) : "x"(y));
  else if (strcmp(op, "mul") == 0)
    __asm__ volatile("mulss %1, %0" : "+x"(x) : "x"(y));
  else if (strcmp(op, "div") == 0)
    __asm__ volatile("divss %1, %0" : "+x"(x) : "x"(y));
  else
    __asm__ volatile("sqrtss %0, %0" : "+x"(x));
  uint32_t result;
  memcpy(&result, &x, 4);
  return result;
}

int main(void) {
  char line[128], op[8];
  unsigned mxcsr, a, b;
  while (fgets(line, sizeof line, stdin)) {
    b = 0;
    if (sscanf(line, "%7s %x %x %x", op, &mxcsr, &a, &b) < 3) return 2;
    unsigned saved = _mm_getcsr();
    _mm_setcsr(mxcsr);
    uint32_t result = run(op, a, b);
    _mm_setcsr(saved);
    printf("%08x\n", result);
  }
  return 0;
}
