// The GPR bookkeeping of the generators: constants forgotten, host copies deleted, discarded or
// flushed.
#include "vemux/x86/EE/EeRecTemplates.h"

#include "vemux/x86/CompileState.h"
#include "vemux/x86/RegCache/RegCache.h"

void recConstForget(int gpr)
{
  if (gpr >= 0 && gpr < 32)
    eeRecConstMask &= ~(1u << gpr);
}

void recDeleteGpr(int gpr, bool flush)
{
  if (gpr == 0)
    return;
  if (gpr < 32)
  {
    if (flush && eeRecIsConst(gpr))
      recFlushConstGPR(gpr);
    eeRecConstMask &= ~(1u << gpr);
  }
  const int action = flush ? EvictAction::Release : EvictAction::SyncAndFree;
  _evictGPRfromXMM(gpr, action);
  _evictGPRfromX86(gpr, action);
}

void recDiscardGpr128(int gpr)
{
  if (gpr == 0)
    return;
  recConstForget(gpr);
  _evictGPRfromXMM(gpr, EvictAction::Discard);
  _evictGPRfromX86(gpr, EvictAction::Discard);
}

void recFlushGpr(int gpr, bool release)
{
  if (gpr == 0)
    return;
  if (gpr < 32)
  {
    recFlushConstGPR(gpr);
    if (release)
      eeRecConstMask &= ~(1u << gpr);
  }
  const int action = release ? EvictAction::SyncAndFree : EvictAction::Sync;
  _evictGPRfromXMM(gpr, action);
  _evictGPRfromX86(gpr, action);
}
