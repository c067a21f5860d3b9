#include "vemux/IOP/Gte.h"

#include "vemux/IOP/IopInterpreter.h"
#include "vemux/IOP/IopInterpreterFields.h"

namespace {

using namespace Gte;
using IopTableSlots::U;

VEMUX_JIT_CALL void Transfer()
{
  gteTransferTable[IopField::Rs()]();
}

} // namespace

const GteInstruction gteCop2Table[64] = {
  Transfer, RTPS, U,     U,     U,     U,     NCLIP, U,     //
  U,        U,    U,     U,     OP,    U,     U,     U,     //
  DPCS,     INTPL, MVMVA, NCDS, CDP,   U,     NCDT,  U,     //
  U,        U,    U,     NCCS,  CC,    U,     NCS,   U,     //
  NCT,      U,    U,     U,     U,     U,     U,     U,     //
  SQR,      DCPL, DPCT,  U,     U,     AVSZ3, AVSZ4, U,     //
  RTPT,     U,    U,     U,     U,     U,     U,     U,     //
  U,        U,    U,     U,     U,     GPF,   GPL,   NCCT,  //
};

const GteInstruction gteTransferTable[32] = {
  MFC2, U, CFC2, U, MTC2, U, CTC2, U, U, U, U, U, U, U, U, U, //
  U,    U, U,    U, U,    U, U,    U, U, U, U, U, U, U, U, U, //
};

VEMUX_JIT_CALL void gteExecuteCop2()
{
  gteCop2Table[IopField::Funct()]();
}
