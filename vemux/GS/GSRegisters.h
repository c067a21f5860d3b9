#pragma once

#include <cstdint>

// 64-bit GS register values. Each is a union of its fields and the raw value U64; contexts 1
// and 2 share one type.

union GIFRegTEX0
{
  __extension__ struct
  {
    uint64_t TBP0 : 14;
    uint64_t TBW : 6;
    uint64_t PSM : 6;
    uint64_t TW : 4;
    uint64_t TH : 4;
    uint64_t TCC : 1;
    uint64_t TFX : 2;
    uint64_t CBP : 14;
    uint64_t CPSM : 4;
    uint64_t CSM : 1;
    uint64_t CSA : 5;
    uint64_t CLD : 3;
  };
  uint64_t U64;
};

union GIFRegTEXA
{
  __extension__ struct
  {
    uint64_t TA0 : 8;
    uint64_t : 7;
    uint64_t AEM : 1;
    uint64_t : 16;
    uint64_t TA1 : 8;
    uint64_t : 24;
  };
  uint64_t U64;
};

union GIFRegBITBLTBUF
{
  __extension__ struct
  {
    uint64_t SBP : 14;
    uint64_t : 2;
    uint64_t SBW : 6;
    uint64_t : 2;
    uint64_t SPSM : 6;
    uint64_t : 2;
    uint64_t DBP : 14;
    uint64_t : 2;
    uint64_t DBW : 6;
    uint64_t : 2;
    uint64_t DPSM : 6;
    uint64_t : 2;
  };
  uint64_t U64;
};

union GIFRegTRXPOS
{
  __extension__ struct
  {
    uint64_t SSAX : 11;
    uint64_t : 5;
    uint64_t SSAY : 11;
    uint64_t : 5;
    uint64_t DSAX : 11;
    uint64_t : 5;
    uint64_t DSAY : 11;
    uint64_t DIRY : 1;
    uint64_t DIRX : 1;
    uint64_t : 3;
  };
  uint64_t U64;
};

union GIFRegTRXREG
{
  __extension__ struct
  {
    uint64_t RRW : 12;
    uint64_t : 20;
    uint64_t RRH : 12;
    uint64_t : 20;
  };
  uint64_t U64;
};

union GIFRegTEXCLUT
{
  __extension__ struct
  {
    uint64_t CBW : 6;
    uint64_t COU : 6;
    uint64_t COV : 10;
    uint64_t : 42;
  };
  uint64_t U64;
};

union GIFRegFRAME
{
  __extension__ struct
  {
    uint64_t FBP : 9;
    uint64_t : 7;
    uint64_t FBW : 6;
    uint64_t : 2;
    uint64_t PSM : 6;
    uint64_t : 2;
    uint64_t FBMSK : 32;
  };
  uint64_t U64;
};

// PSM keeps bits 24-29, so a depth format reads as its full code (0x30 and up).
union GIFRegZBUF
{
  __extension__ struct
  {
    uint64_t ZBP : 9;
    uint64_t : 15;
    uint64_t PSM : 6;
    uint64_t : 2;
    uint64_t ZMSK : 1;
    uint64_t : 31;
  };
  uint64_t U64;
};

static_assert(sizeof(GIFRegTEX0) == 8 && sizeof(GIFRegTEXA) == 8 && sizeof(GIFRegBITBLTBUF) == 8 &&
              sizeof(GIFRegTRXPOS) == 8 && sizeof(GIFRegTRXREG) == 8 && sizeof(GIFRegTEXCLUT) == 8 &&
              sizeof(GIFRegFRAME) == 8 && sizeof(GIFRegZBUF) == 8);

// PRIM type codes (bits 0-2 of PRIM).
namespace GSPrimType
{
constexpr uint32_t Point = 0;
constexpr uint32_t Line = 1;
constexpr uint32_t LineStrip = 2;
constexpr uint32_t Triangle = 3;
constexpr uint32_t TriangleStrip = 4;
constexpr uint32_t TriangleFan = 5;
constexpr uint32_t Sprite = 6;
constexpr uint32_t Invalid = 7;
} // namespace GSPrimType

union GIFRegPRIM
{
  __extension__ struct
  {
    uint64_t PRIM : 3;
    uint64_t IIP : 1;
    uint64_t TME : 1;
    uint64_t FGE : 1;
    uint64_t ABE : 1;
    uint64_t AA1 : 1;
    uint64_t FST : 1;
    uint64_t CTXT : 1;
    uint64_t FIX : 1;
    uint64_t : 53;
  };
  uint64_t U64;
};

// PRMODE carries the attributes of PRIM without the type.
using GIFRegPRMODE = GIFRegPRIM;

union GIFRegRGBAQ
{
  __extension__ struct
  {
    uint8_t R, G, B, A;
    float Q;
  };
  uint64_t U64;
};

union GIFRegST
{
  __extension__ struct
  {
    float S, T;
  };
  uint64_t U64;
};

union GIFRegUV
{
  __extension__ struct
  {
    uint64_t U : 14;
    uint64_t : 2;
    uint64_t V : 14;
    uint64_t : 34;
  };
  uint64_t U64;
};

union GIFRegXYZF
{
  __extension__ struct
  {
    uint64_t X : 16;
    uint64_t Y : 16;
    uint64_t Z : 24;
    uint64_t F : 8;
  };
  uint64_t U64;
};

union GIFRegXYZ
{
  __extension__ struct
  {
    uint64_t X : 16;
    uint64_t Y : 16;
    uint64_t Z : 32;
  };
  uint64_t U64;
};

union GIFRegCLAMP
{
  __extension__ struct
  {
    uint64_t WMS : 2;
    uint64_t WMT : 2;
    uint64_t MINU : 10;
    uint64_t MAXU : 10;
    uint64_t MINV : 10;
    uint64_t MAXV : 10;
    uint64_t : 20;
  };
  uint64_t U64;
};

union GIFRegFOG
{
  __extension__ struct
  {
    uint64_t : 56;
    uint64_t F : 8;
  };
  uint64_t U64;
};

union GIFRegTEX1
{
  __extension__ struct
  {
    uint64_t LCM : 1;
    uint64_t : 1;
    uint64_t MXL : 3;
    uint64_t MMAG : 1;
    uint64_t MMIN : 3;
    uint64_t MTBA : 1;
    uint64_t : 9;
    uint64_t L : 2;
    uint64_t : 11;
    uint64_t K : 12;
    uint64_t : 20;
  };
  uint64_t U64;
};

union GIFRegTEX2
{
  __extension__ struct
  {
    uint64_t : 20;
    uint64_t PSM : 6;
    uint64_t : 11;
    uint64_t CBP : 14;
    uint64_t CPSM : 4;
    uint64_t CSM : 1;
    uint64_t CSA : 5;
    uint64_t CLD : 3;
  };
  uint64_t U64;
};

union GIFRegXYOFFSET
{
  __extension__ struct
  {
    uint64_t OFX : 16;
    uint64_t : 16;
    uint64_t OFY : 16;
    uint64_t : 16;
  };
  uint64_t U64;
};

union GIFRegPRMODECONT
{
  __extension__ struct
  {
    uint64_t AC : 1;
    uint64_t : 63;
  };
  uint64_t U64;
};

union GIFRegSCANMSK
{
  __extension__ struct
  {
    uint64_t MSK : 2;
    uint64_t : 62;
  };
  uint64_t U64;
};

union GIFRegMIPTBP1
{
  __extension__ struct
  {
    uint64_t TBP1 : 14;
    uint64_t TBW1 : 6;
    uint64_t TBP2 : 14;
    uint64_t TBW2 : 6;
    uint64_t TBP3 : 14;
    uint64_t TBW3 : 6;
    uint64_t : 4;
  };
  uint64_t U64;
};

union GIFRegMIPTBP2
{
  __extension__ struct
  {
    uint64_t TBP4 : 14;
    uint64_t TBW4 : 6;
    uint64_t TBP5 : 14;
    uint64_t TBW5 : 6;
    uint64_t TBP6 : 14;
    uint64_t TBW6 : 6;
    uint64_t : 4;
  };
  uint64_t U64;
};

union GIFRegFOGCOL
{
  __extension__ struct
  {
    uint64_t FCR : 8;
    uint64_t FCG : 8;
    uint64_t FCB : 8;
    uint64_t : 40;
  };
  uint64_t U64;
};

union GIFRegSCISSOR
{
  __extension__ struct
  {
    uint64_t SCAX0 : 11;
    uint64_t : 5;
    uint64_t SCAX1 : 11;
    uint64_t : 5;
    uint64_t SCAY0 : 11;
    uint64_t : 5;
    uint64_t SCAY1 : 11;
    uint64_t : 5;
  };
  uint64_t U64;
};

union GIFRegALPHA
{
  __extension__ struct
  {
    uint64_t A : 2;
    uint64_t B : 2;
    uint64_t C : 2;
    uint64_t D : 2;
    uint64_t : 24;
    uint64_t FIX : 8;
    uint64_t : 24;
  };
  uint64_t U64;
};

// Dither matrix: entry (row y, column x) is 3 bits at bit 16y + 4x.
union GIFRegDIMX
{
  __extension__ struct
  {
    uint64_t DM00 : 3, : 1, DM01 : 3, : 1, DM02 : 3, : 1, DM03 : 3, : 1;
    uint64_t DM10 : 3, : 1, DM11 : 3, : 1, DM12 : 3, : 1, DM13 : 3, : 1;
    uint64_t DM20 : 3, : 1, DM21 : 3, : 1, DM22 : 3, : 1, DM23 : 3, : 1;
    uint64_t DM30 : 3, : 1, DM31 : 3, : 1, DM32 : 3, : 1, DM33 : 3, : 1;
  };
  uint64_t U64;
};

union GIFRegDTHE
{
  __extension__ struct
  {
    uint64_t DTHE : 1;
    uint64_t : 63;
  };
  uint64_t U64;
};

union GIFRegCOLCLAMP
{
  __extension__ struct
  {
    uint64_t CLAMP : 1;
    uint64_t : 63;
  };
  uint64_t U64;
};

// Alpha test (ATST), alpha fail (AFAIL) and depth test (ZTST) codes.
namespace GSTestCode
{
constexpr uint32_t AtstNever = 0;
constexpr uint32_t AtstAlways = 1;
constexpr uint32_t AfailKeep = 0;
constexpr uint32_t AfailFbOnly = 1;
constexpr uint32_t AfailZbOnly = 2;
constexpr uint32_t AfailRgbOnly = 3;
constexpr uint32_t ZtstNever = 0;
constexpr uint32_t ZtstAlways = 1;
constexpr uint32_t ZtstGequal = 2;
constexpr uint32_t ZtstGreater = 3;
} // namespace GSTestCode

union GIFRegTEST
{
  __extension__ struct
  {
    uint64_t ATE : 1;
    uint64_t ATST : 3;
    uint64_t AREF : 8;
    uint64_t AFAIL : 2;
    uint64_t DATE : 1;
    uint64_t DATM : 1;
    uint64_t ZTE : 1;
    uint64_t ZTST : 2;
    uint64_t : 45;
  };
  uint64_t U64;
};

union GIFRegPABE
{
  __extension__ struct
  {
    uint64_t PABE : 1;
    uint64_t : 63;
  };
  uint64_t U64;
};

union GIFRegFBA
{
  __extension__ struct
  {
    uint64_t FBA : 1;
    uint64_t : 63;
  };
  uint64_t U64;
};

// XDIR: 0 host to local, 1 local to host, 2 local to local, 3 no transfer.
union GIFRegTRXDIR
{
  __extension__ struct
  {
    uint64_t XDIR : 2;
    uint64_t : 62;
  };
  uint64_t U64;
};

static_assert(sizeof(GIFRegPRIM) == 8 && sizeof(GIFRegRGBAQ) == 8 && sizeof(GIFRegST) == 8 &&
              sizeof(GIFRegUV) == 8 && sizeof(GIFRegXYZF) == 8 && sizeof(GIFRegXYZ) == 8 &&
              sizeof(GIFRegCLAMP) == 8 && sizeof(GIFRegFOG) == 8 && sizeof(GIFRegTEX1) == 8 &&
              sizeof(GIFRegTEX2) == 8 && sizeof(GIFRegXYOFFSET) == 8 && sizeof(GIFRegPRMODECONT) == 8 &&
              sizeof(GIFRegSCANMSK) == 8 && sizeof(GIFRegMIPTBP1) == 8 &&
              sizeof(GIFRegMIPTBP2) == 8 && sizeof(GIFRegFOGCOL) == 8 && sizeof(GIFRegSCISSOR) == 8 &&
              sizeof(GIFRegALPHA) == 8 && sizeof(GIFRegDIMX) == 8 && sizeof(GIFRegDTHE) == 8 &&
              sizeof(GIFRegCOLCLAMP) == 8 && sizeof(GIFRegTEST) == 8 && sizeof(GIFRegPABE) == 8 &&
              sizeof(GIFRegFBA) == 8 &&
              sizeof(GIFRegTRXDIR) == 8);
