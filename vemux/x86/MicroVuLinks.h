// What the register allocator tells the VU recompiler and asks of it. While the VU recompiler
// emits COP2 macro-mode code it tracks some XMM and general registers itself; it installs its own
// links for that. The default forgets nothing and reserves no register.
#pragma once

class MicroVuLinks
{
public:
  virtual ~MicroVuLinks();

  // The allocator released or dropped an XMM register holding a VF register.
  virtual void ForgetXmm(int xmm);
  // The allocator released or dropped a general register holding a VI register.
  virtual void ForgetGpr(int reg);
  // A general register the VU recompiler keeps for itself in macro mode.
  virtual bool IsReservedGpr(int reg);
};

namespace MicroVu {

// Null restores the default links.
void SetLinks(MicroVuLinks* links);
MicroVuLinks& Links();

} // namespace MicroVu

void mVUForgetXMM(int xmm);
void mVUForgetGPR(int reg);
bool mVUIsReservedGPR(int reg);
