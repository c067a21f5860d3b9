// The symbol half of the IOP BIOS links over the IOP symbol guardian: the IRX registration adds and
// removes modules and their exports in the IOP's symbol database. The machine's links derive from
// it and add the rest.
#pragma once

#include "vemux/IopBios/IopBiosLinks.h"

namespace syb {
class SymbolDatabase;
}

class IopGuardianLinks : public IopBiosLinks
{
public:
  void ModifySymbols(const std::function<void()>& work) override;
  bool FindOrAddSymbolSource(const std::string& name, uint32_t* source) override;
  std::vector<IrxModuleSymbol> ModulesNamed(const std::string& name) override;
  void RemoveModule(uint32_t handle) override;
  bool AddIrxModule(const std::string& name, uint32_t source, uint32_t major, uint32_t minor,
                    uint32_t* module) override;
  bool AddFunction(const std::string& name, uint32_t address, uint32_t source, uint32_t module) override;

private:
  // Set only while ModifySymbols runs its work under the exclusive lock.
  syb::SymbolDatabase* m_database = nullptr;
};
