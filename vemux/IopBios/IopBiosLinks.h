// What the IOP's BIOS hooks reach of the units built after them: the VM manager's boot ELF path
// and the IOP symbol database. The default answers as a machine booted from a disc with no symbol
// database: no boot ELF, and symbol work finds nothing to work on. The machine installs the real
// ones; tests install their own.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A module symbol of the IOP symbol database as the IRX registration reads it.
struct IrxModuleSymbol
{
  uint32_t handle;
  bool irx;
  uint32_t major;
  uint32_t minor;
};

class IopBiosLinks
{
public:
  virtual ~IopBiosLinks();

  // The host path of the ELF given for booting without a disc; empty when none.
  virtual const std::string& HostElfBootPath();

  // Runs `work` at once under the symbol database's exclusive lock; the operations below are
  // called only from inside it.
  virtual void ModifySymbols(const std::function<void()>& work);
  // The symbol source of that name, created when missing; false when it cannot be had.
  virtual bool FindOrAddSymbolSource(const std::string& name, uint32_t* source);
  // The module symbols of that name, in the database's order.
  virtual std::vector<IrxModuleSymbol> ModulesNamed(const std::string& name);
  // Destroys the module symbol with every symbol it owns.
  virtual void RemoveModule(uint32_t handle);
  // A new module symbol flagged as an IRX module; false when the handles are exhausted.
  virtual bool AddIrxModule(const std::string& name, uint32_t source, uint32_t major, uint32_t minor,
                            uint32_t* module);
  // A new function symbol owned by `module`; false when the handles are exhausted.
  virtual bool AddFunction(const std::string& name, uint32_t address, uint32_t source, uint32_t module);
};

namespace IopBios {

// Null restores the default links.
void SetLinks(IopBiosLinks* links);
IopBiosLinks& Links();

} // namespace IopBios
