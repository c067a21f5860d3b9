#include "vemux/GS/Renderers/Common/GSPrivilegedRegsDump.h"

#include "common/FileSystem.h"
#include "vemux/GS/GSPrivilegedRegs.h"

#include <cstdio>

namespace {

// The field of `width` bits at bit `shift`.
unsigned Bits(uint64_t value, unsigned shift, unsigned width)
{
  return static_cast<unsigned>((value >> shift) & ((uint64_t{1} << width) - 1));
}

unsigned Low(uint64_t value)
{
  return static_cast<unsigned>(value);
}

unsigned High(uint64_t value)
{
  return static_cast<unsigned>(value >> 32);
}

void WriteCircuit(std::FILE* f, int index, uint64_t dispfb, uint64_t display)
{
  // BP is written as the block address, FBP x 32.
  std::fprintf(f, "DISPFB%d: { BP: 0x%05x, BW: %u, PSM: %u, DBX: %u, DBY: %u }\n", index, Bits(dispfb, 0, 9) * 32,
               Bits(dispfb, 9, 6), Bits(dispfb, 15, 5), Bits(dispfb, 32, 11), Bits(dispfb, 43, 11));
  std::fprintf(f, "DISPLAY%d: { DX: %u, DY: %u, DW: %u, DH: %u, MAGH: %u, MAGV: %u }\n", index, Bits(display, 0, 12),
               Bits(display, 12, 11), Bits(display, 32, 12), Bits(display, 44, 11), Bits(display, 23, 4),
               Bits(display, 27, 2));
}

} // namespace

void WritePrivilegedRegsDump(const GSPrivilegedRegs& regs, const char* path)
{
  FileSystem::OwnedFile file = FileSystem::OpenOwnedStdioFile(path, "wt", nullptr);
  if (!file)
    return;
  std::FILE* f = file.get();

  const uint64_t pmode = regs.PMODE;
  if (pmode & 1)
    WriteCircuit(f, 0, regs.DISPFB1, regs.DISPLAY1);
  if (pmode & 2)
    WriteCircuit(f, 1, regs.DISPFB2, regs.DISPLAY2);

  std::fprintf(f, "PMODE: { EN1: %u, EN2: %u, CRTMD: %u, MMOD: %u, AMOD: %u, SLBG: %u, ALP: %u }\n",
               Bits(pmode, 0, 1), Bits(pmode, 1, 1), Bits(pmode, 2, 3), Bits(pmode, 5, 1), Bits(pmode, 6, 1),
               Bits(pmode, 7, 1), Bits(pmode, 8, 8));

  const uint64_t s1 = regs.SMODE1;
  std::fprintf(f,
               "SMODE1: { CLKSEL: %u, CMOD: %u, EX: %u, GCONT: %u, LC: %u, NVCK: %u, PCK2: %u, PEHS: %u, PEVS: %u, "
               "PHS: %u, PRST: %u, PVS: %u, RC: %u, SINT: %u, SLCK: %u, SLCK2: %u, SPML: %u, T1248: %u, VCKSEL: %u, "
               "VHP: %u, XPCK: %u }\n",
               Bits(s1, 30, 2), Bits(s1, 13, 2), Bits(s1, 15, 1), Bits(s1, 25, 1), Bits(s1, 3, 7), Bits(s1, 32, 1),
               Bits(s1, 19, 2), Bits(s1, 28, 1), Bits(s1, 29, 1), Bits(s1, 26, 1), Bits(s1, 16, 1), Bits(s1, 27, 1),
               Bits(s1, 0, 3), Bits(s1, 17, 1), Bits(s1, 12, 1), Bits(s1, 33, 1), Bits(s1, 21, 4), Bits(s1, 10, 2),
               Bits(s1, 34, 2), Bits(s1, 36, 1), Bits(s1, 18, 1));

  const uint64_t s2 = regs.SMODE2;
  std::fprintf(f, "SMODE2: { INT: %u, FFMD: %u, DPMS: %u }\n", Bits(s2, 0, 1), Bits(s2, 1, 1), Bits(s2, 2, 2));
  std::fprintf(f, "SRFSH: { U32_0: 0x%08x, U32_1: 0x%08x }\n", Low(regs.SRFSH), High(regs.SRFSH));
  std::fprintf(f, "SYNCH1: { U32_0: 0x%08x, U32_1: 0x%08x }\n", Low(regs.SYNCH1), High(regs.SYNCH1));
  std::fprintf(f, "SYNCH2: { U32_0: 0x%08x, U32_1: 0x%08x }\n", Low(regs.SYNCH2), High(regs.SYNCH2));

  const uint64_t v = regs.SYNCV;
  std::fprintf(f, "SYNCV: { VBP: %u, VBPE: %u, VDP: %u, VFP: %u, VFPE: %u, VS: %u }\n", Bits(v, 20, 12),
               Bits(v, 32, 10), Bits(v, 42, 11), Bits(v, 0, 10), Bits(v, 10, 10), Bits(v, 53, 11));
  std::fprintf(f, "CSR: { U32_0: 0x%08x, U32_1: 0x%08x }\n", Low(regs.CSR), High(regs.CSR));

  const uint64_t bg = regs.BGCOLOR;
  std::fprintf(f, "BGCOLOR: { B: %u, G: %u, R: %u }\n", Bits(bg, 16, 8), Bits(bg, 8, 8), Bits(bg, 0, 8));

  const uint64_t eb = regs.EXTBUF;
  std::fprintf(f, "EXTBUF: { BP: 0x%05x, BW: %u, FBIN: %u, WFFMD: %u, EMODA: %u, EMODC: %u, WDX: %u, WDY: %u }\n",
               Bits(eb, 0, 14), Bits(eb, 14, 6), Bits(eb, 20, 2), Bits(eb, 22, 1), Bits(eb, 23, 2), Bits(eb, 25, 2),
               Bits(eb, 32, 11), Bits(eb, 43, 11));
  const uint64_t ed = regs.EXTDATA;
  std::fprintf(f, "EXTDATA: { SX: %u, SY: %u, SMPH: %u, SMPV: %u, WW: %u, WH: %u }\n", Bits(ed, 0, 12),
               Bits(ed, 12, 11), Bits(ed, 23, 4), Bits(ed, 27, 2), Bits(ed, 32, 12), Bits(ed, 44, 11));
  std::fprintf(f, "EXTWRITE: { EN: %u }\n", Bits(regs.EXTWRITE, 0, 1));
}
