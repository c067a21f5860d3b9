#include "vemux/IopBios/IopBiosInstall.h"

#include "vemux/IOP/IopLinks.h"
#include "vemux/State/SaveStateFreezes.h"

void iopBiosInstall(IopLinks& links)
{
  Iop::SetLinks(&links);
  SaveStateFreezes().hostHandles = iopHleFreezeHostHandles;
}
