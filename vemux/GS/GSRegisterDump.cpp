// The drawing environment and a drawing context as text: one block per register, each field on
// its own line, value names after "#".
#include "vemux/GS/GSDrawContext.h"

#include "common/FileSystem.h"
#include "vemux/GS/GSInfo.h"

#include <cstdio>

namespace {

// Register fields as printf's unsigned argument.
template <typename T>
unsigned U(T field)
{
  return static_cast<unsigned>(field);
}

// The signed 3-bit dither entry of row i, column j.
int DitherEntry(const GIFRegDIMX& dimx, int i, int j)
{
  const int v = static_cast<int>((dimx.U64 >> (16 * i + 4 * j)) & 7);
  return v & 4 ? v - 8 : v;
}

const char* BlendInputName(uint64_t v)
{
  static const char* const names[] = {"Cs", "Cd", "0", "reserved"};
  return names[v & 3];
}

const char* BlendFactorName(uint64_t v)
{
  static const char* const names[] = {"As", "Ad", "Af", "reserved"};
  return names[v & 3];
}

} // namespace

void GSDrawEnvironment::WriteDump(const char* path) const
{
  FileSystem::OwnedFile file = FileSystem::OpenOwnedStdioFile(path, "w", nullptr);
  if (!file)
    return;
  std::FILE* f = file.get();

  std::fprintf(f,
               "PRIM:\n    PRIM: %u # %s\n    IIP: %u\n    TME: %u\n    FGE: %u\n    ABE: %u\n    AA1: %u\n"
               "    FST: %u\n    CTXT: %u\n    FIX: %u\n\n",
               U(PRIM.PRIM), GSInfo::PrimTypeName(U(PRIM.PRIM)), U(PRIM.IIP), U(PRIM.TME), U(PRIM.FGE), U(PRIM.ABE),
               U(PRIM.AA1), U(PRIM.FST), U(PRIM.CTXT), U(PRIM.FIX));
  std::fprintf(f, "PRMODECONT:\n    AC: %u # %s\n\n", U(PRMODECONT.AC), GSInfo::PrimSourceName(U(PRMODECONT.AC)));
  std::fprintf(f, "TEXCLUT:\n    CBW: %u\n    COU: %u\n    COV: %u\n\n", U(TEXCLUT.CBW), U(TEXCLUT.COU),
               U(TEXCLUT.COV));
  std::fprintf(f, "SCANMSK:\n    MSK: %u # %s\n\n", U(SCANMSK.MSK), GSInfo::ScanMaskName(U(SCANMSK.MSK)));
  std::fprintf(f, "TEXA:\n    AEM: %u\n    TA0: %u\n    TA1: %u\n\n", U(TEXA.AEM), U(TEXA.TA0), U(TEXA.TA1));
  std::fprintf(f, "FOGCOL:\n    FCG: %u\n    FCB: %u\n    FCR: %u\n\n", U(FOGCOL.FCG), U(FOGCOL.FCB), U(FOGCOL.FCR));

  static constexpr int kDitherOrder[16][2] = {{2, 2}, {2, 3}, {3, 1}, {0, 2}, {2, 1}, {1, 2}, {0, 3}, {0, 1},
                                              {3, 3}, {3, 0}, {1, 1}, {1, 0}, {2, 0}, {3, 2}, {0, 0}, {1, 3}};
  std::fprintf(f, "DIMX:\n");
  for (const auto& e : kDitherOrder)
    std::fprintf(f, "    DM%d%d: %d\n", e[0], e[1], DitherEntry(DIMX, e[0], e[1]));
  std::fprintf(f, "\n");

  std::fprintf(f, "DTHE:\n    DTHE: %u\n\n", U(DTHE.DTHE));
  std::fprintf(f, "COLCLAMP:\n    CLAMP: %u\n\n", U(COLCLAMP.CLAMP));
  std::fprintf(f, "PABE:\n    PABE: %u\n\n", U(PABE.PABE));
  std::fprintf(f,
               "BITBLTBUF:\n    SBW: %u\n    SBP: 0x%x\n    SPSM: %u # %s\n    DBW: %u\n    DPSM: %u # %s\n"
               "    DBP: 0x%x\n\n",
               U(BITBLTBUF.SBW), U(BITBLTBUF.SBP), U(BITBLTBUF.SPSM), GSInfo::PsmName(U(BITBLTBUF.SPSM)),
               U(BITBLTBUF.DBW), U(BITBLTBUF.DPSM), GSInfo::PsmName(U(BITBLTBUF.DPSM)), U(BITBLTBUF.DBP));
  std::fprintf(f, "TRXDIR:\n    XDIR: %u\n\n", U(TRXDIR.XDIR));
  std::fprintf(f, "TRXPOS:\n    DIRY: %u\n    SSAY: %u\n    SSAX: %u\n    DIRX: %u\n    DSAX: %u\n    DSAY: %u\n\n",
               U(TRXPOS.DIRY), U(TRXPOS.SSAY), U(TRXPOS.SSAX), U(TRXPOS.DIRX), U(TRXPOS.DSAX), U(TRXPOS.DSAY));
  std::fprintf(f, "TRXREG:\n    RRH: %u\n    RRW: %u\n\n", U(TRXREG.RRH), U(TRXREG.RRW));
}

void GSDrawContext::WriteDump(const char* path) const
{
  FileSystem::OwnedFile file = FileSystem::OpenOwnedStdioFile(path, "a", nullptr);
  if (!file)
    return;
  std::FILE* f = file.get();

  std::fprintf(f, "XYOFFSET:\n    OFX: %.4f\n    OFY: %.4f\n\n", static_cast<double>(XYOFFSET.U64 & 0xFFFFFFFF) / 16,
               static_cast<double>(XYOFFSET.U64 >> 32) / 16);
  std::fprintf(f, "MIPTBP1:\n    TBP1: 0x%x\n    TBW1: %u\n    TBP2: 0x%x\n    TBW2: %u\n    TBP3: 0x%x\n    TBW3: %u\n\n",
               U(MIPTBP1.TBP1), U(MIPTBP1.TBW1), U(MIPTBP1.TBP2), U(MIPTBP1.TBW2), U(MIPTBP1.TBP3), U(MIPTBP1.TBW3));
  std::fprintf(f, "MIPTBP2:\n    TBP4: 0x%x\n    TBW4: %u\n    TBP5: 0x%x\n    TBW5: %u\n    TBP6: 0x%x\n    TBW6: %u\n\n",
               U(MIPTBP2.TBP4), U(MIPTBP2.TBW4), U(MIPTBP2.TBP5), U(MIPTBP2.TBW5), U(MIPTBP2.TBP6), U(MIPTBP2.TBW6));
  std::fprintf(f,
               "TEX0:\n    TBP0: 0x%x\n    TBW: %u\n    PSM: 0x%x # %s\n    TW: %u\n    TH: %u\n    TCC: %u # %s\n"
               "    TFX: %u # %s\n    CBP: 0x%x\n    CPSM: 0x%x # %s\n    CSM: %u\n    CSA: %u\n    CLD: %u\n\n",
               U(TEX0.TBP0), U(TEX0.TBW), U(TEX0.PSM), GSInfo::PsmName(U(TEX0.PSM)), U(TEX0.TW), U(TEX0.TH),
               U(TEX0.TCC), GSInfo::TexColorComponentName(U(TEX0.TCC)), U(TEX0.TFX),
               GSInfo::TexFunctionName(U(TEX0.TFX)), U(TEX0.CBP), U(TEX0.CPSM), GSInfo::PsmName(U(TEX0.CPSM)),
               U(TEX0.CSM), U(TEX0.CSA), U(TEX0.CLD));
  // K is a signed 12-bit value with 4 fraction bits.
  const double k = static_cast<double>(static_cast<int32_t>(static_cast<uint32_t>(TEX1.K) << 20) >> 20) / 16;
  std::fprintf(f,
               "TEX1:\n    LCM: %u # %s\n    MXL: %u\n    MMAG: %u # %s\n    MMIN: %u # %s\n    MTBA: %u\n    L: %u\n"
               "    K: %.4f\n\n",
               U(TEX1.LCM), GSInfo::LodMethodName(U(TEX1.LCM)), U(TEX1.MXL), U(TEX1.MMAG),
               GSInfo::MagFilterName(U(TEX1.MMAG)), U(TEX1.MMIN), GSInfo::MinFilterName(U(TEX1.MMIN)), U(TEX1.MTBA),
               U(TEX1.L), k);
  std::fprintf(f,
               "CLAMP:\n    WMS: %u # %s\n    WMT: %u # %s\n    MINU: %u\n    MAXU: %u\n    MINV: %u\n    MAXV: %u\n\n",
               U(CLAMP.WMS), GSInfo::WrapModeName(U(CLAMP.WMS)), U(CLAMP.WMT), GSInfo::WrapModeName(U(CLAMP.WMT)),
               U(CLAMP.MINU), U(CLAMP.MAXU), U(CLAMP.MINV), U(CLAMP.MAXV));
  std::fprintf(f, "SCISSOR:\n    SCAX0: %u\n    SCAX1: %u\n    SCAY0: %u\n    SCAY1: %u\n\n", U(SCISSOR.SCAX0),
               U(SCISSOR.SCAX1), U(SCISSOR.SCAY0), U(SCISSOR.SCAY1));
  std::fprintf(f, "ALPHA:\n    A: %u\n    B: %u\n    C: %u\n    D: %u\n    FIX: %u\n", U(ALPHA.A), U(ALPHA.B),
               U(ALPHA.C), U(ALPHA.D), U(ALPHA.FIX));
  std::fprintf(f, "    # => (%s - %s) * %s + %s\n\n", BlendInputName(ALPHA.A), BlendInputName(ALPHA.B),
               BlendFactorName(ALPHA.C), BlendInputName(ALPHA.D));
  std::fprintf(f,
               "TEST:\n    ATE: %u\n    ATST: %u # %s\n    AREF: %u\n    AFAIL: %u # %s\n    DATE: %u\n    DATM: %u # %s\n"
               "    ZTE: %u\n    ZTST: %u # %s\n\n",
               U(TEST.ATE), U(TEST.ATST), GSInfo::AlphaTestName(U(TEST.ATST)), U(TEST.AREF), U(TEST.AFAIL),
               GSInfo::AlphaFailName(U(TEST.AFAIL)), U(TEST.DATE), U(TEST.DATM), GSInfo::DestAlphaModeName(U(TEST.DATM)),
               U(TEST.ZTE), U(TEST.ZTST), GSInfo::DepthTestName(U(TEST.ZTST)));
  std::fprintf(f, "FBA:\n    FBA: %u\n\n", U(FBA.FBA));
  std::fprintf(f, "FRAME:\n    FBP: 0x%x # (*32)\n    FBW: %u\n    PSM: 0x%x # %s\n    FBMSK: 0x%x\n\n",
               U(FRAME.FBP) * 32 & 0x3FFF, U(FRAME.FBW), U(FRAME.PSM), GSInfo::PsmName(U(FRAME.PSM)), U(FRAME.FBMSK));
  std::fprintf(f, "ZBUF:\n    ZBP: 0x%x # (*32)\n    PSM: 0x%x # %s\n    ZMSK: %u\n\n", U(ZBUF.ZBP) * 32 & 0x3FFF,
               U(ZBUF.PSM), GSInfo::PsmName(U(ZBUF.PSM)), U(ZBUF.ZMSK));
}
