#include "vemux/IopBios/IopBiosLinks.h"

namespace {

IopBiosLinks s_default_links;
IopBiosLinks* s_links = &s_default_links;

} // namespace

IopBiosLinks::~IopBiosLinks() = default;

const std::string& IopBiosLinks::HostElfBootPath()
{
  static const std::string none;
  return none;
}

void IopBiosLinks::ModifySymbols(const std::function<void()>&) {}

bool IopBiosLinks::FindOrAddSymbolSource(const std::string&, uint32_t*)
{
  return false;
}

std::vector<IrxModuleSymbol> IopBiosLinks::ModulesNamed(const std::string&)
{
  return {};
}

void IopBiosLinks::RemoveModule(uint32_t) {}

bool IopBiosLinks::AddIrxModule(const std::string&, uint32_t, uint32_t, uint32_t, uint32_t*)
{
  return false;
}

bool IopBiosLinks::AddFunction(const std::string&, uint32_t, uint32_t, uint32_t)
{
  return false;
}

void IopBios::SetLinks(IopBiosLinks* links)
{
  s_links = links ? links : &s_default_links;
}

IopBiosLinks& IopBios::Links()
{
  return *s_links;
}
