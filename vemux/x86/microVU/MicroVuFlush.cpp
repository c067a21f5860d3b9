// The register cache's flushes: what compiled code stores before it leaves a block, calls the host
// or takes an exit path.
#include "vemux/x86/microVU/MicroVuRegCache.h"

#include "vemux/x86/microVU/MicroVuEmit.h"

namespace {

// EAX, ECX, EDX and R8D-R11D.
constexpr int kCallerSavedGprs[] = {0, 1, 2, 8, 9, 10, 11};
constexpr int kCallerSavedXmms = 6;

} // namespace

void mVUFlushAll(MvuRegisterCache& cache, bool forget)
{
  for (int i = 0; i < 15; i++)
  {
    cache.writeBackReg(mvuXmm(i), true);
    if (forget)
      cache.freeXmm(i);
  }
  for (int i = 0; i < 16; i++)
  {
    cache.flushGpr(i);
    if (forget)
      cache.clearGpr(i);
  }
}

void mVUFlushCallerSaved(MvuRegisterCache& cache, bool forget)
{
  for (int i = 0; i < kCallerSavedXmms; i++)
  {
    // The write-back leaves a stored full copy unpinned; a pinned one stays pinned for the code
    // that saves it around the call.
    const bool pinned = cache.xmm[i].needed;
    cache.writeBackReg(mvuXmm(i), true);
    if (forget || !pinned)
      cache.freeXmm(i);
    else
      cache.xmm[i].needed = true;
  }
  for (const int i : kCallerSavedGprs)
  {
    cache.flushGpr(i);
    if (forget || !cache.gpr[i].needed)
      cache.clearGpr(i);
  }
}

void mVUWriteBackAll(MvuRegisterCache& cache)
{
  for (int i = 0; i < 15; i++)
  {
    if (cache.xmm[i].vfReg > 0 && cache.xmm[i].writeMask != 0)
      cache.storeXmm(i);
  }
  for (int i = 0; i < 16; i++)
  {
    if (cache.gpr[i].dirty)
      cache.storeGpr(i);
  }
}

int32_t mVUCountFreeXmm(const MvuRegisterCache& cache)
{
  int32_t count = 0;
  for (const MvuXmmSlot& slot : cache.xmm)
    count += slot.vfReg < 0 && !slot.needed;
  return count;
}

int32_t mVUCountFreeGpr(const MvuRegisterCache& cache)
{
  int32_t count = 0;
  for (const MvuGprSlot& slot : cache.gpr)
    count += slot.viReg < 0 && !slot.usable;
  return count;
}
