#pragma once

#include <cstdint>

// 64-bit GS register values used by the local-memory functions. Each is a union of its fields
// and the raw value U64; contexts 1 and 2 share one type.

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

static_assert(sizeof(GIFRegTEX0) == 8 && sizeof(GIFRegTEXA) == 8 && sizeof(GIFRegBITBLTBUF) == 8 &&
              sizeof(GIFRegTRXPOS) == 8 && sizeof(GIFRegTRXREG) == 8);
