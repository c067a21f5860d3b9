// The printers of the COP0 and COP1 families.
#include "vemux/debugger/EeDisasmFields.h"
#include "vemux/debugger/EeDisasmPrinters.h"

using namespace EeDisasmFields;

namespace {

uint32_t Fs() { return Rd(); }
uint32_t Ft() { return Rt(); }
uint32_t Fd() { return Sa(); }

void FdFsFt(std::string& out, const char* format)
{
  AppendFormatted(out, format, eeFprNames[Fd()], eeFprNames[Fs()], eeFprNames[Ft()]);
}
void FdFs(std::string& out, const char* format) { AppendFormatted(out, format, eeFprNames[Fd()], eeFprNames[Fs()]); }
void FsFt(std::string& out, const char* format) { AppendFormatted(out, format, eeFprNames[Fs()], eeFprNames[Ft()]); }

} // namespace

namespace EeDisasm {

void COP0_Unknown(std::string& out) { out += "COP0 ??"; }

void MFC0(std::string& out) { AppendFormatted(out, "mfc0\t%s, %s", eeGprNames[Rt()], eeCop0Names[Rd()]); }
void MTC0(std::string& out) { AppendFormatted(out, "mtc0\t%s, %s", eeGprNames[Rt()], eeCop0Names[Rd()]); }
void BC0F(std::string& out) { PrintBranch(out, "bc0f\t"); }
void BC0T(std::string& out) { PrintBranch(out, "bc0t\t"); }
void BC0FL(std::string& out) { PrintBranch(out, "bc0fl\t"); }
void BC0TL(std::string& out) { PrintBranch(out, "bc0tl\t"); }
void TLBR(std::string& out) { out += "tlbr"; }
void TLBWI(std::string& out) { out += "tlbwi"; }
void TLBWR(std::string& out) { out += "tlbwr"; }
void TLBP(std::string& out) { out += "tlbp"; }
void ERET(std::string& out) { out += "eret"; }
void EI(std::string& out) { out += "ei"; }
void DI(std::string& out) { out += "di"; }

void COP1_Unknown(std::string& out) { out += "FPU ??"; }

void MFC1(std::string& out) { AppendFormatted(out, "mfc1\t%s, %s", eeGprNames[Rt()], eeFprNames[Fs()]); }
void MTC1(std::string& out) { AppendFormatted(out, "mtc1\t%s, %s", eeGprNames[Rt()], eeFprNames[Fs()]); }
void CFC1(std::string& out) { AppendFormatted(out, "cfc1\t%s, %s", eeGprNames[Rt()], eeFcrNames[Fs()]); }
void CTC1(std::string& out) { AppendFormatted(out, "ctc1\t%s, %s", eeGprNames[Rt()], eeFcrNames[Fs()]); }
void BC1F(std::string& out) { PrintBranch(out, "bc1f\t"); }
void BC1T(std::string& out) { PrintBranch(out, "bc1t\t"); }
void BC1FL(std::string& out) { PrintBranch(out, "bc1fl\t"); }
void BC1TL(std::string& out) { PrintBranch(out, "bc1tl\t"); }

void ADD_S(std::string& out) { FdFsFt(out, "add.s\t%s, %s, %s"); }
void SUB_S(std::string& out) { FdFsFt(out, "sub.s\t%s, %s, %s"); }
void MUL_S(std::string& out) { FdFsFt(out, "mul.s\t%s, %s, %s"); }
void DIV_S(std::string& out) { FdFsFt(out, "div.s\t%s, %s, %s"); }
void RSQRT_S(std::string& out) { FdFsFt(out, "rsqrt.s\t%s, %s, %s"); }
void MADD_S(std::string& out) { FdFsFt(out, "madd.s\t%s, %s, %s"); }
void MSUB_S(std::string& out) { FdFsFt(out, "msub.s\t%s, %s, %s"); }
void MAX_S(std::string& out) { FdFsFt(out, "max.s\t%s, %s, %s"); }
void MIN_S(std::string& out) { FdFsFt(out, "min.s\t%s, %s, %s"); }
void ABS_S(std::string& out) { FdFs(out, "abs.s\t%s, %s"); }
void MOV_S(std::string& out) { FdFs(out, "mov.s\t%s, %s"); }
void NEG_S(std::string& out) { FdFs(out, "neg.s\t%s, %s"); }
void CVT_W(std::string& out) { FdFs(out, "cvt.w.s\t%s, %s"); }
void SQRT_S(std::string& out) { AppendFormatted(out, "sqrt.s\t%s, %s", eeFprNames[Fd()], eeFprNames[Ft()]); }
void ADDA_S(std::string& out) { FsFt(out, "adda.s\t%s, %s"); }
void SUBA_S(std::string& out) { FsFt(out, "suba.s\t%s, %s"); }
void MULA_S(std::string& out) { FsFt(out, "mula.s\t%s, %s"); }
void MADDA_S(std::string& out) { FsFt(out, "madda.s\t%s, %s"); }
void MSUBA_S(std::string& out) { FsFt(out, "msuba.s\t%s, %s"); }
void C_F(std::string& out) { FsFt(out, "c.f.s\t%s, %s"); }
void C_EQ(std::string& out) { FsFt(out, "c.eq.s\t%s, %s"); }
void C_LT(std::string& out) { FsFt(out, "c.lt.s\t%s, %s"); }
void C_LE(std::string& out) { FsFt(out, "c.le.s\t%s, %s"); }
void CVT_S(std::string& out) { FdFs(out, "cvt.s.w\t%s, %s"); }

} // namespace EeDisasm
