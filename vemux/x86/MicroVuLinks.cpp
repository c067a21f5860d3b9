#include "vemux/x86/MicroVuLinks.h"

MicroVuLinks::~MicroVuLinks() = default;

void MicroVuLinks::ForgetXmm(int)
{
}

void MicroVuLinks::ForgetGpr(int)
{
}

bool MicroVuLinks::IsReservedGpr(int)
{
  return false;
}

namespace {

MicroVuLinks s_defaultLinks;
MicroVuLinks* s_links = &s_defaultLinks;

} // namespace

void MicroVu::SetLinks(MicroVuLinks* links)
{
  s_links = links ? links : &s_defaultLinks;
}

MicroVuLinks& MicroVu::Links()
{
  return *s_links;
}

void mVUForgetXMM(int xmm)
{
  s_links->ForgetXmm(xmm);
}

void mVUForgetGPR(int reg)
{
  s_links->ForgetGpr(reg);
}

bool mVUIsReservedGPR(int reg)
{
  return s_links->IsReservedGpr(reg);
}
