#include "vemux/debugger/IopGuardianLinks.h"

#include "vemux/debugger/SymbolGuardian.h"

void IopGuardianLinks::ModifySymbols(const std::function<void()>& work)
{
  g_iop_symbol_guardian.ModifyDatabase([&](syb::SymbolDatabase& database) {
    m_database = &database;
    work();
    m_database = nullptr;
  });
}

bool IopGuardianLinks::FindOrAddSymbolSource(const std::string& name, uint32_t* source)
{
  if (!m_database)
    return false;
  syb::Outcome<syb::SymbolHandle> handle = m_database->find_or_add_source(name);
  if (!handle.success())
    return false;
  *source = handle->value();
  return true;
}

std::vector<IrxModuleSymbol> IopGuardianLinks::ModulesNamed(const std::string& name)
{
  std::vector<IrxModuleSymbol> modules;
  if (!m_database)
    return modules;
  for (const auto& [unused, handle] : m_database->module_list.handles_named(name))
  {
    const syb::ModuleSymbol* module = m_database->module_list.find_by_handle(handle);
    if (module)
    {
      modules.push_back({module->handle().value(), module->m_irx_module, static_cast<uint32_t>(module->m_major_version),
                         static_cast<uint32_t>(module->m_minor_version)});
    }
  }
  return modules;
}

void IopGuardianLinks::RemoveModule(uint32_t handle)
{
  if (m_database)
    m_database->remove_by_module(syb::SymbolHandle(handle), true);
}

bool IopGuardianLinks::AddIrxModule(const std::string& name, uint32_t source, uint32_t major, uint32_t minor,
                                    uint32_t* module)
{
  if (!m_database)
    return false;
  syb::Outcome<syb::ModuleSymbol*> added = m_database->module_list.add_symbol(name, syb::SymbolHandle(source), nullptr);
  if (!added.success())
    return false;
  syb::ModuleSymbol& symbol = **added;
  symbol.m_irx_module = true;
  symbol.m_major_version = static_cast<int32_t>(major);
  symbol.m_minor_version = static_cast<int32_t>(minor);
  *module = symbol.handle().value();
  return true;
}

bool IopGuardianLinks::AddFunction(const std::string& name, uint32_t address, uint32_t source, uint32_t module)
{
  if (!m_database)
    return false;
  const syb::ModuleSymbol* owner = m_database->module_list.find_by_handle(syb::SymbolHandle(module));
  return m_database->function_list.add_symbol(name, address, syb::SymbolHandle(source), owner).success();
}
