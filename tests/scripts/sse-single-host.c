/* Reads lines "<op> <mxcsr> <a> [<b>]" (hexadecimal words) and prints the host SSE unit's scalar
   result of each under that MXCSR word, for the check of the MPFR model in
   scripts/fixtures/sse_single.py. add, sub, mul, div and sqrt work on singles; addd, subd, muld,
   divd and sqrtd on doubles; widen converts a single to double, narrow a double to single. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <xmmintrin.h>

static uint32_t single_op(const char *op, uint32_t a, uint32_t b) {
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

static uint64_t double_op(const char *op, uint64_t a, uint64_t b) {
  double x, y;
  memcpy(&x, &a, 8);
  memcpy(&y, &b, 8);
  if (strcmp(op, "addd") == 0)
    __asm__ volatile("addsd %1, %0" : "+x"(x) : "x"(y));
  else if (strcmp(op, "subd") == 0)
    __asm__ volatile("subsd %1, %0" : "+x"(x) : "x"(y));
  else if (strcmp(op, "muld") == 0)
    __asm__ volatile("mulsd %1, %0" : "+x"(x) : "x"(y));
  else if (strcmp(op, "divd") == 0)
    __asm__ volatile("divsd %1, %0" : "+x"(x) : "x"(y));
  else
    __asm__ volatile("sqrtsd %0, %0" : "+x"(x));
  uint64_t result;
  memcpy(&result, &x, 8);
  return result;
}

static int is_double_op(const char *op) {
  static const char *const names[] = {"addd", "subd", "muld", "divd", "sqrtd"};
  for (unsigned i = 0; i < sizeof names / sizeof names[0]; ++i)
    if (strcmp(op, names[i]) == 0) return 1;
  return 0;
}

static uint64_t widen(uint32_t a) {
  float x;
  double y;
  memcpy(&x, &a, 4);
  __asm__ volatile("cvtss2sd %1, %0" : "=x"(y) : "x"(x));
  uint64_t result;
  memcpy(&result, &y, 8);
  return result;
}

static uint32_t narrow(uint64_t a) {
  double x;
  float y;
  memcpy(&x, &a, 8);
  __asm__ volatile("cvtsd2ss %1, %0" : "=x"(y) : "x"(x));
  uint32_t result;
  memcpy(&result, &y, 4);
  return result;
}

int main(void) {
  char line[128], op[8];
  unsigned mxcsr;
  unsigned long long a, b;
  while (fgets(line, sizeof line, stdin)) {
    b = 0;
    if (sscanf(line, "%7s %x %llx %llx", op, &mxcsr, &a, &b) < 3) return 2;
    unsigned saved = _mm_getcsr();
    _mm_setcsr(mxcsr);
    if (strcmp(op, "widen") == 0) {
      uint64_t result = widen((uint32_t)a);
      _mm_setcsr(saved);
      printf("%016llx\n", (unsigned long long)result);
    } else if (strcmp(op, "narrow") == 0) {
      uint32_t result = narrow(a);
      _mm_setcsr(saved);
      printf("%08x\n", result);
    } else if (is_double_op(op)) {
      uint64_t result = double_op(op, a, b);
      _mm_setcsr(saved);
      printf("%016llx\n", (unsigned long long)result);
    } else {
      uint32_t result = single_op(op, (uint32_t)a, (uint32_t)b);
      _mm_setcsr(saved);
      printf("%08x\n", result);
    }
  }
  return 0;
}
