// The COP2 printers: the transfers between EE and VU0 registers, the BC2 branches and the VU0
// operations the EE issues in macro mode, reached from the COP2 record through four tables.
#include "vemux/debugger/EeDisasmFields.h"
#include "vemux/debugger/EeDisasmPrinters.h"

using namespace EeDisasmFields;

thread_local char g_disasm_dest[5];

namespace {

const char vuComponentLetters[4] = {'x', 'y', 'z', 'w'};

uint32_t Ft() { return Rt(); }
uint32_t Fs() { return Rd(); }
uint32_t Fd() { return Sa(); }
uint32_t Fsf() { return (g_disasm_opcode >> 21) & 3; }
uint32_t Ftf() { return (g_disasm_opcode >> 23) & 3; }
const char* Interlock() { return (g_disasm_opcode & 1) ? ".i" : ""; }

// The dest letters of bits 24 (x) to 21 (w).
const char* Dest()
{
  char* letter = g_disasm_dest;
  for (int bit = 24, i = 0; bit >= 21; --bit, ++i)
  {
    if (g_disasm_opcode & (1u << bit))
      *letter++ = vuComponentLetters[i];
  }
  *letter = '\0';
  return g_disasm_dest;
}

const char* Vf(uint32_t index) { return vuVfNames[index]; }
const char* Vi(uint32_t index) { return vuViNames[index]; }

void DestFdFsFt(std::string& out, const char* format)
{
  AppendFormatted(out, format, Dest(), Vf(Fd()), Vf(Fs()), Vf(Ft()));
}
void DestFdFs(std::string& out, const char* format)
{
  AppendFormatted(out, format, Dest(), Vf(Fd()), Vf(Fs()));
}
void DestFsFt(std::string& out, const char* format)
{
  AppendFormatted(out, format, Dest(), Vf(Fs()), Vf(Ft()));
}
void DestFs(std::string& out, const char* format) { AppendFormatted(out, format, Dest(), Vf(Fs())); }
void DestFtFs(std::string& out, const char* format)
{
  AppendFormatted(out, format, Dest(), Vf(Ft()), Vf(Fs()));
}
void IdIsIt(std::string& out, const char* format)
{
  AppendFormatted(out, format, Vi(Fd()), Vi(Fs()), Vi(Ft()));
}
void FsFt(std::string& out, const char* format) { AppendFormatted(out, format, Vf(Fs()), Vf(Ft())); }
void FtDestIs(std::string& out, const char* format)
{
  AppendFormatted(out, format, Vf(Ft()), Dest(), Vi(Fs()));
}
void FsDestIt(std::string& out, const char* format)
{
  AppendFormatted(out, format, Vf(Fs()), Dest(), Vi(Ft()));
}
void FsFsfFtFtf(std::string& out, const char* format)
{
  AppendFormatted(out, format, Vf(Fs()), vuComponentLetters[Fsf()], Vf(Ft()), vuComponentLetters[Ftf()]);
}
void ItIsDest(std::string& out, const char* format)
{
  AppendFormatted(out, format, Vi(Ft()), Vi(Fs()), Dest());
}
void ViFtDest(std::string& out, const char* format) { AppendFormatted(out, format, Vi(Ft()), Dest()); }
void ViFsDest(std::string& out, const char* format) { AppendFormatted(out, format, Vi(Fs()), Dest()); }
void TransferVf(std::string& out, const char* format)
{
  AppendFormatted(out, format, Interlock(), eeGprNames[Rt()], Vf(Fs()));
}
void TransferVi(std::string& out, const char* format)
{
  AppendFormatted(out, format, Interlock(), eeGprNames[Rt()], Vi(Fs()));
}

#define PRINTER(helper, format) [](std::string& out) { helper(out, format); }
#define FIXED(text) [](std::string& out) { out += text; }

void PrintCop2Unknown(std::string& out) { out += "COP2 ??"; }
void PrintCop2Bc2(std::string& out);
void PrintCop2Special1(std::string& out);
void PrintCop2Special2(std::string& out);

template <size_t Slots>
struct PrinterTable
{
  EeDisasmPrinter slots[Slots];
  constexpr PrinterTable()
    : slots{}
  {
    for (EeDisasmPrinter& slot : slots)
      slot = PrintCop2Unknown;
  }
};

constexpr PrinterTable<32> cop2DisasmTable = [] {
  PrinterTable<32> t;
  t.slots[1] = PRINTER(TransferVf, "qmfc2%s\t%s, %s");
  t.slots[2] = PRINTER(TransferVi, "cfc2%s\t%s, %s");
  t.slots[5] = PRINTER(TransferVf, "qmtc2%s\t%s, %s");
  t.slots[6] = PRINTER(TransferVi, "ctc2%s\t%s, %s");
  t.slots[8] = PrintCop2Bc2;
  for (int i = 16; i < 32; ++i)
    t.slots[i] = PrintCop2Special1;
  return t;
}();

constexpr PrinterTable<4> cop2Bc2DisasmTable = [] {
  PrinterTable<4> t;
  t.slots[0] = [](std::string& out) { PrintBranch(out, "bc2f\t"); };
  t.slots[1] = [](std::string& out) { PrintBranch(out, "bc2t\t"); };
  t.slots[2] = [](std::string& out) { PrintBranch(out, "bc2fl\t"); };
  t.slots[3] = [](std::string& out) { PrintBranch(out, "bc2tl\t"); };
  return t;
}();

constexpr PrinterTable<64> cop2Special1DisasmTable = [] {
  PrinterTable<64> t;
  EeDisasmPrinter* s = t.slots;
  s[0] = PRINTER(DestFdFsFt, "vaddx.%s %s, %s, %sx");
  s[1] = PRINTER(DestFdFsFt, "vaddy.%s %s, %s, %sy");
  s[2] = PRINTER(DestFdFsFt, "vaddz.%s %s, %s, %sz");
  s[3] = PRINTER(DestFdFsFt, "vaddw.%s %s, %s, %sw");
  s[4] = PRINTER(DestFdFsFt, "vsubx.%s %s, %s, %sx");
  s[5] = PRINTER(DestFdFsFt, "vsuby.%s %s, %s, %sy");
  s[6] = PRINTER(DestFdFsFt, "vsubz.%s %s, %s, %sz");
  s[7] = PRINTER(DestFdFsFt, "vsubw.%s %s, %s, %sw");
  s[8] = PRINTER(DestFdFsFt, "vmaddx.%s %s, %s, %sx");
  s[9] = PRINTER(DestFdFsFt, "vmaddy.%s %s, %s, %sy");
  s[10] = PRINTER(DestFdFsFt, "vmaddz.%s %s, %s, %sz");
  s[11] = PRINTER(DestFdFsFt, "vmaddw.%s %s, %s, %sw");
  s[12] = PRINTER(DestFdFsFt, "vmsubx.%s %s, %s, %sx");
  s[13] = PRINTER(DestFdFsFt, "vmsuby.%s %s, %s, %sy");
  s[14] = PRINTER(DestFdFsFt, "vmsubz.%s %s, %s, %sz");
  s[15] = PRINTER(DestFdFsFt, "vmsubw.%s %s, %s, %sw");
  s[16] = PRINTER(DestFdFsFt, "vmaxx.%s %s, %s, %sx");
  s[17] = PRINTER(DestFdFsFt, "vmaxy.%s %s, %s, %sy");
  s[18] = PRINTER(DestFdFsFt, "vmaxz.%s %s, %s, %sz");
  s[19] = PRINTER(DestFdFsFt, "vmaxw.%s %s, %s, %sw");
  s[20] = PRINTER(DestFdFsFt, "vminix.%s %s, %s, %sx");
  s[21] = PRINTER(DestFdFsFt, "vminiy.%s %s, %s, %sy");
  s[22] = PRINTER(DestFdFsFt, "vminiz.%s %s, %s, %sz");
  s[23] = PRINTER(DestFdFsFt, "vminiw.%s %s, %s, %sw");
  s[24] = PRINTER(DestFdFsFt, "vmulx.%s %s,%s,%sx");
  s[25] = PRINTER(DestFdFsFt, "vmuly.%s %s,%s,%sy");
  s[26] = PRINTER(DestFdFsFt, "vmulz.%s %s,%s,%sz");
  s[27] = PRINTER(DestFdFsFt, "vmulw.%s %s,%s,%sw");
  s[28] = PRINTER(DestFdFs, "vmulq.%s %s,%s,Q");
  s[29] = PRINTER(DestFdFs, "vmaxi.%s %s,%s,I");
  s[30] = PRINTER(DestFdFs, "vmuli.%s %s,%s,I");
  s[31] = PRINTER(DestFdFs, "vminii.%s %s,%s,I");
  s[32] = PRINTER(DestFdFs, "vaddq.%s %s,%s,Q");
  s[33] = PRINTER(DestFdFs, "vmaddq.%s %s,%s,Q");
  s[34] = PRINTER(DestFdFs, "vaddi.%s %s,%s,I");
  s[35] = PRINTER(DestFdFs, "vmaddi.%s %s,%s,I");
  s[36] = PRINTER(DestFdFs, "vsubq.%s %s,%s,Q");
  s[37] = PRINTER(DestFdFs, "vmsubq.%s %s,%s,Q");
  s[38] = PRINTER(DestFdFs, "vsubi.%s %s,%s,I");
  s[39] = PRINTER(DestFdFs, "vmsubi.%s %s,%s,I");
  s[40] = PRINTER(DestFdFsFt, "vadd.%s %s, %s, %s");
  s[41] = PRINTER(DestFdFsFt, "vmadd.%s %s, %s, %s");
  s[42] = PRINTER(DestFdFsFt, "vmul.%s %s, %s, %s");
  s[43] = PRINTER(DestFdFsFt, "vmax.%s %s, %s, %s");
  s[44] = PRINTER(DestFdFsFt, "vsub.%s %s, %s, %s");
  s[45] = PRINTER(DestFdFsFt, "vmsub.%s %s, %s, %s");
  s[46] = [](std::string& out) { AppendFormatted(out, "vopmsub.xyz %s, %s, %s", Vf(Fd()), Vf(Fs()), Vf(Ft())); };
  s[47] = PRINTER(DestFdFsFt, "vmini.%s %s, %s, %s");
  s[48] = PRINTER(IdIsIt, "viadd %s, %s, %s");
  s[49] = PRINTER(IdIsIt, "visub %s, %s, %s");
  s[50] = [](std::string& out) { AppendFormatted(out, "viaddi %s, %s, 0x%x", Vi(Ft()), Vi(Fs()), Fd()); };
  s[52] = PRINTER(IdIsIt, "viand %s, %s, %s");
  s[53] = PRINTER(IdIsIt, "vior %s, %s, %s");
  s[56] = FIXED("vcallms");
  s[57] = FIXED("callmsr");
  for (int i = 60; i < 64; ++i)
    s[i] = PrintCop2Special2;
  return t;
}();

constexpr PrinterTable<128> cop2Special2DisasmTable = [] {
  PrinterTable<128> t;
  EeDisasmPrinter* s = t.slots;
  s[0] = PRINTER(DestFsFt, "vaddax.%s ACC,%s,%sx");
  s[1] = PRINTER(DestFsFt, "vadday.%s ACC,%s,%sy");
  s[2] = PRINTER(DestFsFt, "vaddaz.%s ACC,%s,%sz");
  s[3] = PRINTER(DestFsFt, "vaddaw.%s ACC,%s,%sw");
  s[4] = PRINTER(DestFsFt, "vsubax.%s ACC,%s,%sx");
  s[5] = PRINTER(DestFsFt, "vsubay.%s ACC,%s,%sy");
  s[6] = PRINTER(DestFsFt, "vsubaz.%s ACC,%s,%sz");
  s[7] = PRINTER(DestFsFt, "vsubaw.%s ACC,%s,%sw");
  s[8] = PRINTER(DestFsFt, "vmaddax.%s ACC,%s,%sx");
  s[9] = PRINTER(DestFsFt, "vmadday.%s ACC,%s,%sy");
  s[10] = PRINTER(DestFsFt, "vmaddaz.%s ACC,%s,%sz");
  s[11] = PRINTER(DestFsFt, "vmaddaw.%s ACC,%s,%sw");
  s[12] = PRINTER(DestFsFt, "vmsubax.%s ACC,%s,%sx");
  s[13] = PRINTER(DestFsFt, "vmsubay.%s ACC,%s,%sy");
  s[14] = PRINTER(DestFsFt, "vmsubaz.%s ACC,%s,%sz");
  s[15] = PRINTER(DestFsFt, "vmsubaw.%s ACC,%s,%sw");
  s[16] = PRINTER(DestFtFs, "vitof0.%s %s, %s");
  s[17] = PRINTER(DestFtFs, "vitof4.%s %s, %s");
  s[18] = PRINTER(DestFtFs, "vitof12.%s %s, %s");
  s[19] = PRINTER(DestFtFs, "vitof15.%s %s, %s");
  s[20] = PRINTER(DestFtFs, "vftoi0.%s %s, %s");
  s[21] = PRINTER(DestFtFs, "vftoi4.%s %s, %s");
  s[22] = PRINTER(DestFtFs, "vftoi12.%s %s, %s");
  s[23] = PRINTER(DestFtFs, "vftoi15.%s %s, %s");
  s[24] = PRINTER(DestFsFt, "vmulax.%s ACC,%s,%sx");
  s[25] = PRINTER(DestFsFt, "vmulay.%s ACC,%s,%sy");
  s[26] = PRINTER(DestFsFt, "vmulaz.%s ACC,%s,%sz");
  s[27] = PRINTER(DestFsFt, "vmulaw.%s ACC,%s,%sw");
  s[28] = PRINTER(DestFs, "vmulaq.%s ACC %s, Q");
  s[29] = PRINTER(DestFtFs, "vabs.%s %s, %s");
  s[30] = PRINTER(DestFs, "vmulai.%s ACC %s, I");
  s[31] = PRINTER(FsFt, "vclip %sxyz, %sw");
  s[32] = PRINTER(DestFs, "vaddaq.%s ACC %s, Q");
  s[33] = PRINTER(DestFs, "vmaddaq.%s ACC %s, Q");
  s[34] = PRINTER(DestFs, "vaddai.%s ACC %s, I");
  s[35] = PRINTER(DestFs, "vmaddai.%s ACC %s, I");
  s[36] = PRINTER(DestFs, "vsubaq.%s ACC %s, Q");
  s[37] = PRINTER(DestFs, "vmsubaq.%s ACC %s, Q");
  s[38] = PRINTER(DestFs, "vsubai.%s ACC %s, I");
  s[39] = PRINTER(DestFs, "vmsubai.%s ACC %s, I");
  s[40] = PRINTER(DestFsFt, "vadda.%s ACC %s, %s");
  s[41] = PRINTER(DestFsFt, "vmadda.%s ACC %s, %s");
  s[42] = PRINTER(DestFsFt, "vmula.%s ACC %s, %s");
  s[44] = PRINTER(DestFsFt, "vsuba.%s ACC %s, %s");
  s[45] = PRINTER(DestFsFt, "vmsuba.%s ACC %s, %s");
  s[46] = PRINTER(FsFt, "vopmula.xyz %sxyz, %sxyz");
  s[47] = FIXED("vnop");
  s[48] = PRINTER(DestFtFs, "vmove.%s, %s, %s");
  s[49] = PRINTER(DestFtFs, "vmr32.%s, %s, %s");
  s[52] = PRINTER(FtDestIs, "vlqi %s%s, (%s++)");
  s[53] = PRINTER(FsDestIt, "vsqi %s%s, (%s++)");
  s[54] = PRINTER(FtDestIs, "vlqd %s%s, (--%s)");
  s[55] = PRINTER(FsDestIt, "vsqd %s%s, (--%s)");
  s[56] = PRINTER(FsFsfFtFtf, "vdiv Q, %s%c, %s%c");
  s[57] = [](std::string& out) { AppendFormatted(out, "vsqrt Q, %s%c", Vf(Ft()), vuComponentLetters[Ftf()]); };
  s[58] = PRINTER(FsFsfFtFtf, "vrsqrt Q, %s%c, %s%c");
  s[59] = FIXED("vwaitq");
  s[60] = [](std::string& out) {
    AppendFormatted(out, "vmtir %s, %s%c", Vi(Ft()), Vf(Fs()), vuComponentLetters[Fsf()]);
  };
  s[61] = [](std::string& out) { AppendFormatted(out, "vmfir %s%s, %s", Vf(Ft()), Dest(), Vi(Fs())); };
  s[62] = PRINTER(ItIsDest, "vilwr %s, (%s)%s");
  s[63] = PRINTER(ItIsDest, "viswr %s, (%s)%s");
  s[64] = PRINTER(ViFtDest, "vrnext %s%s, R");
  s[65] = PRINTER(ViFtDest, "vrget %s%s, R");
  s[66] = PRINTER(ViFsDest, "vrinit R, %s%s");
  s[67] = PRINTER(ViFsDest, "vrxor R, %s%s");
  return t;
}();

#undef PRINTER
#undef FIXED

void PrintCop2Bc2(std::string& out)
{
  cop2Bc2DisasmTable.slots[(g_disasm_opcode >> 16) & 3](out);
}

void PrintCop2Special1(std::string& out)
{
  cop2Special1DisasmTable.slots[g_disasm_opcode & 0x3F](out);
}

void PrintCop2Special2(std::string& out)
{
  cop2Special2DisasmTable.slots[((g_disasm_opcode >> 6) & 0x1F) * 4 + (g_disasm_opcode & 3)](out);
}

} // namespace

void PrintCop2(std::string& out)
{
  cop2DisasmTable.slots[Rs()](out);
}
