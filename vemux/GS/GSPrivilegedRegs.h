#pragma once

#include <cstddef>
#include <cstdint>

// The 8 KiB GS privileged register space as the hardware maps it. The bridge object owns one
// block; the GS reads the display registers from it and may change CSR and SIGLBLID while it
// processes packets; everything not named here stays zero.
struct GSPrivilegedRegs
{
  uint64_t PMODE, pad_pmode;
  uint64_t SMODE1, pad_smode1;
  uint64_t SMODE2, pad_smode2;
  uint64_t SRFSH, pad_srfsh;
  uint64_t SYNCH1, pad_synch1;
  uint64_t SYNCH2, pad_synch2;
  uint64_t SYNCV, pad_syncv;
  uint64_t DISPFB1, pad_dispfb1;
  uint64_t DISPLAY1, pad_display1;
  uint64_t DISPFB2, pad_dispfb2;
  uint64_t DISPLAY2, pad_display2;
  uint64_t EXTBUF, pad_extbuf;
  uint64_t EXTDATA, pad_extdata;
  uint64_t EXTWRITE, pad_extwrite;
  uint64_t BGCOLOR, pad_bgcolor;
  uint8_t gap_display[0x1000 - 0x0F0];
  uint64_t CSR, pad_csr;
  uint64_t IMR, pad_imr;
  uint8_t gap_imr[0x1040 - 0x1020];
  uint64_t BUSDIR, pad_busdir;
  uint8_t gap_busdir[0x1080 - 0x1050];
  uint64_t SIGLBLID, pad_siglblid;
  uint8_t gap_end[0x2000 - 0x1090];
};
static_assert(sizeof(GSPrivilegedRegs) == 0x2000);
static_assert(offsetof(GSPrivilegedRegs, SMODE1) == 0x010);
static_assert(offsetof(GSPrivilegedRegs, SYNCV) == 0x060);
static_assert(offsetof(GSPrivilegedRegs, DISPFB1) == 0x070);
static_assert(offsetof(GSPrivilegedRegs, DISPLAY2) == 0x0A0);
static_assert(offsetof(GSPrivilegedRegs, BGCOLOR) == 0x0E0);
static_assert(offsetof(GSPrivilegedRegs, CSR) == 0x1000);
static_assert(offsetof(GSPrivilegedRegs, IMR) == 0x1010);
static_assert(offsetof(GSPrivilegedRegs, BUSDIR) == 0x1040);
static_assert(offsetof(GSPrivilegedRegs, SIGLBLID) == 0x1080);

// Field views of the display registers of the block.

union GSRegPMODE
{
  __extension__ struct
  {
    uint64_t EN1 : 1;
    uint64_t EN2 : 1;
    uint64_t CRTMD : 3;
    uint64_t MMOD : 1;
    uint64_t AMOD : 1;
    uint64_t SLBG : 1;
    uint64_t ALP : 8;
    uint64_t : 48;
  };
  uint64_t U64;
};

union GSRegSMODE1
{
  __extension__ struct
  {
    uint64_t : 3;
    uint64_t LC : 7;
    uint64_t : 3;
    uint64_t CMOD : 2;
    uint64_t : 49;
  };
  uint64_t U64;
};

union GSRegSMODE2
{
  __extension__ struct
  {
    uint64_t INT : 1;
    uint64_t FFMD : 1;
    uint64_t DPMS : 2;
    uint64_t : 60;
  };
  uint64_t U64;
};

union GSRegDISPFB
{
  __extension__ struct
  {
    uint64_t FBP : 9;
    uint64_t FBW : 6;
    uint64_t PSM : 5;
    uint64_t : 12;
    uint64_t DBX : 11;
    uint64_t DBY : 11;
    uint64_t : 10;
  };
  uint64_t U64;
};

union GSRegDISPLAY
{
  __extension__ struct
  {
    uint64_t DX : 12;
    uint64_t DY : 11;
    uint64_t MAGH : 4;
    uint64_t MAGV : 2;
    uint64_t : 3;
    uint64_t DW : 12;
    uint64_t DH : 11;
    uint64_t : 9;
  };
  uint64_t U64;
};

static_assert(sizeof(GSRegPMODE) == 8 && sizeof(GSRegSMODE1) == 8 && sizeof(GSRegSMODE2) == 8 &&
              sizeof(GSRegDISPFB) == 8 && sizeof(GSRegDISPLAY) == 8);
