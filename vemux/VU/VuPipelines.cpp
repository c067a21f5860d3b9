#include "vemux/VU/VuPipelines.h"

#include "vemux/VU/VuRegisters.h"

namespace {

template <typename Entry>
bool Complete(const VuRegisters& regs, const Entry& entry)
{
  return regs.cycle - entry.startCycle >= entry.latency;
}

void WaitFor(VuRegisters& regs, uint64_t until)
{
  if (regs.cycle < until)
    regs.cycle = until;
}

// One pass over the entries in flight: each one that writes a lane either source reads holds the
// instruction until it completes. A source register 0 reads nothing.
void StallForSources(VuRegisters& regs, const VuRegUse& use)
{
  const uint32_t reg0 = use.vfRead0, reg1 = use.vfRead1;
  const uint32_t mask0 = reg0 ? use.vfRead0Mask : 0, mask1 = reg1 ? use.vfRead1Mask : 0;
  for (uint32_t i = 0; i < regs.fmacCount; ++i)
  {
    const VuFmacEntry& entry = regs.fmac[(regs.fmacReadPos + i) & 3];
    const uint32_t upper = (entry.regUpper == reg0 ? mask0 : 0) | (entry.regUpper == reg1 ? mask1 : 0);
    const uint32_t lower = (entry.regLower == reg0 ? mask0 : 0) | (entry.regLower == reg1 ? mask1 : 0);
    if (((upper & entry.xyzwUpper) | (lower & entry.xyzwLower)) && !Complete(regs, entry))
      WaitFor(regs, entry.startCycle + entry.latency);
  }
}

// Z, S, U and O of the entry become current and accumulate into their sticky copies; an entry of
// a status write (FSSET) replaces all but I and D.
void ApplyFmac(VuRegisters& regs, const VuFmacEntry& entry)
{
  if (entry.flagMask & VuUse::Clip)
    vuControl(regs, VuReg::Clip) = entry.clipFlag;
  uint32_t& status = vuControl(regs, VuReg::Status);
  if (entry.flagMask & VuUse::Status)
  {
    status = (status & 0x30) | (entry.statusFlag & 0xFCF);
  }
  else
  {
    const uint32_t current = entry.statusFlag & 0xF;
    status = (status & 0xFF0) | current | (current << 6);
  }
  vuControl(regs, VuReg::Mac) = entry.macFlag;
}

// I and D come from the divide and replace the old ones; their sticky copies IS and DS accumulate.
void ApplyFdiv(VuRegisters& regs)
{
  regs.fdiv.enable = 0;
  vuControl(regs, VuReg::Q) = regs.fdiv.value;
  const uint32_t flags = regs.fdiv.statusFlag & 0x30;
  uint32_t& status = vuControl(regs, VuReg::Status);
  status = (status & 0xFCF) | flags | (flags << 6);
}

void ApplyEfu(VuRegisters& regs)
{
  regs.efu.enable = 0;
  vuControl(regs, VuReg::P) = regs.efu.value;
}

} // namespace

void vuStallForFmacReads(VuRegisters& regs, const VuRegUse& use)
{
  StallForSources(regs, use);
}

void vuStallLower(VuRegisters& regs, const VuRegUse& use)
{
  switch (use.pipe)
  {
    case VuPipe::Fmac:
      vuStallForFmacReads(regs, use);
      break;
    case VuPipe::Fdiv:
      vuStallForFmacReads(regs, use);
      if (regs.fdiv.enable)
        WaitFor(regs, regs.fdiv.startCycle + regs.fdiv.latency);
      break;
    case VuPipe::Efu:
      vuStallForFmacReads(regs, use);
      if (regs.efu.enable)
      {
        // An EFU instruction meeting a result in progress finishes one cycle sooner.
        if (regs.efu.latency != 0)
          regs.efu.latency -= 1;
        WaitFor(regs, regs.efu.startCycle + regs.efu.latency);
      }
      break;
    case VuPipe::Branch:
      for (uint32_t i = 0; i < regs.ialuCount; ++i)
      {
        const VuIaluEntry& entry = regs.ialu[(regs.ialuReadPos + i) & 3];
        if ((entry.regMask & use.viRead) && !Complete(regs, entry))
          WaitFor(regs, entry.startCycle + entry.latency);
      }
      break;
    default:
      break;
  }
}

void vuAdvancePipelines(VuRegisters& regs)
{
  // No retirement changes when another completes, so one pass settles them all.
  while (regs.fmacCount > 0 && Complete(regs, regs.fmac[regs.fmacReadPos]))
  {
    ApplyFmac(regs, regs.fmac[regs.fmacReadPos]);
    regs.fmacReadPos = (regs.fmacReadPos + 1) & 3;
    regs.fmacCount -= 1;
  }
  if (regs.fdiv.enable && Complete(regs, regs.fdiv))
    ApplyFdiv(regs);
  if (regs.efu.enable && Complete(regs, regs.efu))
    ApplyEfu(regs);
  while (regs.ialuCount > 0 && Complete(regs, regs.ialu[regs.ialuReadPos]))
  {
    regs.ialuReadPos = (regs.ialuReadPos + 1) & 3;
    regs.ialuCount -= 1;
  }
}

void vuFlushPipelines(VuRegisters& regs)
{
  // The status flag takes the results in the order they land, as the advance takes them: the FMAC
  // entries that complete by the divide's result (on the same cycle too) before it, so that an
  // earlier FSSET does not undo a later divide's sticky bits.
  const uint64_t fdivDone = regs.fdiv.startCycle + regs.fdiv.latency;
  for (; regs.fmacCount > 0; regs.fmacCount -= 1)
  {
    const VuFmacEntry& entry = regs.fmac[regs.fmacReadPos];
    const uint64_t done = entry.startCycle + entry.latency;
    if (regs.fdiv.enable && done > fdivDone)
    {
      WaitFor(regs, fdivDone);
      ApplyFdiv(regs);
    }
    WaitFor(regs, done);
    ApplyFmac(regs, entry);
    regs.fmacReadPos = (regs.fmacReadPos + 1) & 3;
  }
  if (regs.fdiv.enable)
  {
    WaitFor(regs, fdivDone);
    ApplyFdiv(regs);
  }
  if (regs.efu.enable)
  {
    WaitFor(regs, regs.efu.startCycle + regs.efu.latency);
    ApplyEfu(regs);
  }
  for (; regs.ialuCount > 0; regs.ialuCount -= 1)
  {
    const VuIaluEntry& entry = regs.ialu[regs.ialuReadPos];
    WaitFor(regs, entry.startCycle + entry.latency);
    regs.ialuReadPos = (regs.ialuReadPos + 1) & 3;
  }
}
