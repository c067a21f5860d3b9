#include "vemux/IopBios/IopBiosInstall.h"

#include "vemux/IOP/IopLinks.h"
#include "vemux/IopBios/IopHleHooks.h"
#include "vemux/IopBios/IopHostFiles.h"
#include "vemux/VM/SaveStateFreezes.h"

namespace {

// The IOP's links with the BIOS services in place; the units on the bus that come later answer
// as the defaults until they land.
class IopWithBiosServices final : public IopLinks
{
public:
  uint32_t RunImportHook(uint32_t pc, uint32_t stubWord) override
  {
    return static_cast<uint32_t>(iopHleRunStubHook(pc, stubWord));
  }
  void CloseHostHandles() override { iopHleCloseHostHandles(); }
};

IopWithBiosServices s_links;

} // namespace

void iopBiosInstall()
{
  Iop::SetLinks(&s_links);
  SaveStateFreezes().hostHandles = iopHleFreezeHostHandles;
}
