// The printers of the MMI table and its MMI0-MMI3 sub-tables.
#include "vemux/debugger/EeDisasmFields.h"
#include "vemux/debugger/EeDisasmPrinters.h"

using namespace EeDisasmFields;

namespace {

// The format of PMFHL and PMTHL by bits 6-8.
const char* const pmfhlFormatNames[8] = {"lw", "uw", "slw", "lh", "sh", "??", "??", "??"};

void RdRtRs(std::string& out, const char* format)
{
  AppendFormatted(out, format, eeGprNames[Rd()], eeGprNames[Rt()], eeGprNames[Rs()]);
}
void RdRs(std::string& out, const char* format) { AppendFormatted(out, format, eeGprNames[Rd()], eeGprNames[Rs()]); }
void RdRt(std::string& out, const char* format) { AppendFormatted(out, format, eeGprNames[Rd()], eeGprNames[Rt()]); }
void RdOnly(std::string& out, const char* format) { AppendFormatted(out, format, eeGprNames[Rd()]); }
void RsOnly(std::string& out, const char* format) { AppendFormatted(out, format, eeGprNames[Rs()]); }
void Shift(std::string& out, const char* format)
{
  AppendFormatted(out, format, eeGprNames[Rd()], eeGprNames[Rt()], Sa());
}

} // namespace

namespace EeDisasm {

void MMI_Unknown(std::string& out) { out += "MMI ??"; }

void MADD(std::string& out) { PrintRdRsRt(out, "madd\t%s, %s, %s"); }
void MADDU(std::string& out) { PrintRdRsRt(out, "maddu\t%s, %s, %s"); }
void MADD1(std::string& out) { PrintRdRsRt(out, "madd1\t%s, %s, %s"); }
void MADDU1(std::string& out) { PrintRdRsRt(out, "maddu1\t%s, %s, %s"); }
void MULT1(std::string& out) { PrintRdRsRt(out, "mult1\t%s, %s, %s"); }
void MULTU1(std::string& out) { PrintRdRsRt(out, "multu1\t%s, %s, %s"); }
void PLZCW(std::string& out) { RdRs(out, "plzcw\t%s, %s"); }
void MFHI1(std::string& out) { RdOnly(out, "mfhi1\t%s"); }
void MFLO1(std::string& out) { RdOnly(out, "mflo1\t%s"); }
void MTHI1(std::string& out) { RsOnly(out, "mthi1\t%s"); }
void MTLO1(std::string& out) { RsOnly(out, "mtlo1\t%s"); }
void DIV1(std::string& out) { PrintRsRt(out, "div1\t%s, %s"); }
void DIVU1(std::string& out) { PrintRsRt(out, "divu1\t%s, %s"); }

void PMFHL(std::string& out)
{
  AppendFormatted(out, "pmfhl.%s \t%s", pmfhlFormatNames[Sa() & 7], eeGprNames[Rd()]);
}
void PMTHL(std::string& out)
{
  AppendFormatted(out, "pmthl.%s \t%s", pmfhlFormatNames[Sa() & 7], eeGprNames[Rs()]);
}

void PSLLH(std::string& out) { Shift(out, "psllh   \t%s, %s, 0x%02X"); }
void PSRLH(std::string& out) { Shift(out, "psrlh   \t%s, %s, 0x%02X"); }
void PSRAH(std::string& out) { Shift(out, "psrah   \t%s, %s, 0x%02X"); }
void PSLLW(std::string& out) { Shift(out, "psllw   \t%s, %s, 0x%02X"); }
void PSRLW(std::string& out) { Shift(out, "psrlw   \t%s, %s, 0x%02X"); }
void PSRAW(std::string& out) { Shift(out, "psraw   \t%s, %s, 0x%02X"); }

// MMI0
void PADDW(std::string& out) { PrintRdRsRt(out, "paddw\t%s, %s, %s"); }
void PSUBW(std::string& out) { PrintRdRsRt(out, "psubw\t%s, %s, %s"); }
void PCGTW(std::string& out) { PrintRdRsRt(out, "pcgtw\t%s, %s, %s"); }
void PMAXW(std::string& out) { PrintRdRsRt(out, "pmaxw\t%s, %s, %s"); }
void PADDH(std::string& out) { PrintRdRsRt(out, "paddh\t%s, %s, %s"); }
void PSUBH(std::string& out) { PrintRdRsRt(out, "psubh\t%s, %s, %s"); }
void PCGTH(std::string& out) { PrintRdRsRt(out, "pcgth\t%s, %s, %s"); }
void PMAXH(std::string& out) { PrintRdRsRt(out, "pmaxh\t%s, %s, %s"); }
void PADDB(std::string& out) { PrintRdRsRt(out, "paddb\t%s, %s, %s"); }
void PSUBB(std::string& out) { PrintRdRsRt(out, "psubb\t%s, %s, %s"); }
void PCGTB(std::string& out) { PrintRdRsRt(out, "pcgtb\t%s, %s, %s"); }
void PADDSW(std::string& out) { PrintRdRsRt(out, "paddsw\t%s, %s, %s"); }
void PSUBSW(std::string& out) { PrintRdRsRt(out, "psubsw\t%s, %s, %s"); }
void PEXTLW(std::string& out) { PrintRdRsRt(out, "pextlw\t%s, %s, %s"); }
void PPACW(std::string& out) { PrintRdRsRt(out, "ppacw\t%s, %s, %s"); }
void PADDSH(std::string& out) { PrintRdRsRt(out, "paddsh\t%s, %s, %s"); }
void PSUBSH(std::string& out) { PrintRdRsRt(out, "psubsh\t%s, %s, %s"); }
void PEXTLH(std::string& out) { PrintRdRsRt(out, "pextlh\t%s, %s, %s"); }
void PPACH(std::string& out) { PrintRdRsRt(out, "ppach\t%s, %s, %s"); }
void PADDSB(std::string& out) { PrintRdRsRt(out, "paddsb\t%s, %s, %s"); }
void PSUBSB(std::string& out) { PrintRdRsRt(out, "psubsb\t%s, %s, %s"); }
void PEXTLB(std::string& out) { PrintRdRsRt(out, "pextlb\t%s, %s, %s"); }
void PPACB(std::string& out) { PrintRdRsRt(out, "ppacb\t%s, %s, %s"); }
void PEXT5(std::string& out) { RdRt(out, "pext5\t%s, %s"); }
void PPAC5(std::string& out) { RdRt(out, "ppac5\t%s, %s"); }

// MMI1
void PABSW(std::string& out) { RdRt(out, "pabsw\t%s, %s"); }
void PCEQW(std::string& out) { PrintRdRsRt(out, "pceqw\t%s, %s, %s"); }
void PMINW(std::string& out) { PrintRdRsRt(out, "pminw\t%s, %s, %s"); }
void PADSBH(std::string& out) { PrintRdRsRt(out, "padsbh\t%s, %s, %s"); }
void PABSH(std::string& out) { RdRt(out, "pabsh\t%s, %s"); }
void PCEQH(std::string& out) { PrintRdRsRt(out, "pceqh\t%s, %s, %s"); }
void PMINH(std::string& out) { PrintRdRsRt(out, "pminh\t%s, %s, %s"); }
void PCEQB(std::string& out) { PrintRdRsRt(out, "pceqb\t%s, %s, %s"); }
void PADDUW(std::string& out) { PrintRdRsRt(out, "padduw\t%s, %s, %s"); }
void PSUBUW(std::string& out) { PrintRdRsRt(out, "psubuw\t%s, %s, %s"); }
void PEXTUW(std::string& out) { PrintRdRsRt(out, "pextuw\t%s, %s, %s"); }
void PADDUH(std::string& out) { PrintRdRsRt(out, "padduh\t%s, %s, %s"); }
void PSUBUH(std::string& out) { PrintRdRsRt(out, "psubuh\t%s, %s, %s"); }
void PEXTUH(std::string& out) { PrintRdRsRt(out, "pextuh\t%s, %s, %s"); }
void PADDUB(std::string& out) { PrintRdRsRt(out, "paddub\t%s, %s, %s"); }
void PSUBUB(std::string& out) { PrintRdRsRt(out, "psubub\t%s, %s, %s"); }
void PEXTUB(std::string& out) { PrintRdRsRt(out, "pextub\t%s, %s, %s"); }
void QFSRV(std::string& out) { PrintRdRsRt(out, "qfsrv\t%s, %s, %s"); }

// MMI2
void PMADDW(std::string& out) { PrintRdRsRt(out, "pmaddw\t%s, %s, %s"); }
void PSLLVW(std::string& out) { PrintRdRsRt(out, "psllvw\t%s, %s, %s"); }
void PSRLVW(std::string& out) { PrintRdRsRt(out, "psrlvw\t%s, %s, %s"); }
void PMSUBW(std::string& out) { PrintRdRsRt(out, "pmsubw\t%s, %s, %s"); }
void PMFHI(std::string& out) { RdOnly(out, "pmfhi\t%s"); }
void PMFLO(std::string& out) { RdOnly(out, "pmflo\t%s"); }
void PINTH(std::string& out) { PrintRdRsRt(out, "pinth\t%s, %s, %s"); }
void PMULTW(std::string& out) { PrintRdRsRt(out, "pmultw\t%s, %s, %s"); }
void PDIVW(std::string& out) { PrintRsRt(out, "pdivw\t%s, %s"); }
void PCPYLD(std::string& out) { PrintRdRsRt(out, "pcpyld\t%s, %s, %s"); }
void PMADDH(std::string& out) { PrintRdRsRt(out, "pmaddh\t%s, %s, %s"); }
void PHMADH(std::string& out) { PrintRdRsRt(out, "phmadh\t%s, %s, %s"); }
void PAND(std::string& out) { PrintRdRsRt(out, "pand\t%s, %s, %s"); }
void PXOR(std::string& out) { PrintRdRsRt(out, "pxor\t%s, %s, %s"); }
void PMSUBH(std::string& out) { PrintRdRsRt(out, "pmsubh\t%s, %s, %s"); }
void PHMSBH(std::string& out) { PrintRdRsRt(out, "phmsbh\t%s, %s, %s"); }
void PEXEH(std::string& out) { RdRt(out, "pexeh\t%s, %s"); }
void PREVH(std::string& out) { RdRt(out, "prevh\t%s, %s"); }
void PMULTH(std::string& out) { PrintRdRsRt(out, "pmulth\t%s, %s, %s"); }
void PDIVBW(std::string& out) { PrintRsRt(out, "pdivbw\t%s, %s"); }
void PEXEW(std::string& out) { RdRt(out, "pexew\t%s, %s"); }
void PROT3W(std::string& out) { RdRt(out, "prot3w\t%s, %s"); }

// MMI3
void PMADDUW(std::string& out) { RdRtRs(out, "pmadduw\t%s, %s, %s"); }
void PSRAVW(std::string& out) { RdRtRs(out, "psravw\t%s, %s, %s"); }
void PMTHI(std::string& out) { RsOnly(out, "pmthi\t%s"); }
void PMTLO(std::string& out) { RsOnly(out, "pmtlo\t%s"); }
void PINTEH(std::string& out) { PrintRdRsRt(out, "pinteh\t%s, %s, %s"); }
void PMULTUW(std::string& out) { PrintRdRsRt(out, "pmultuw\t%s, %s, %s"); }
void PDIVUW(std::string& out) { PrintRsRt(out, "pdivuw\t%s, %s"); }
void PCPYUD(std::string& out) { PrintRdRsRt(out, "pcpyud\t%s, %s, %s"); }
void POR(std::string& out) { PrintRdRsRt(out, "por\t%s, %s, %s"); }
void PNOR(std::string& out) { PrintRdRsRt(out, "pnor\t%s, %s, %s"); }
void PEXCH(std::string& out) { RdRt(out, "pexch\t%s, %s"); }
void PCPYH(std::string& out) { RdRt(out, "pcpyh\t%s, %s"); }
void PEXCW(std::string& out) { RdRt(out, "pexcw\t%s, %s"); }

} // namespace EeDisasm
