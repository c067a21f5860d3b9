#include "vemux/debugger/SymbolGuardian.h"

#include <mutex>
#include <vector>

SymbolGuardian g_ee_symbol_guardian;
SymbolGuardian g_iop_symbol_guardian;

namespace {

SymbolInfo Copy(const syb::Symbol* symbol, syb::SymbolKind kind)
{
  SymbolInfo info;
  if (!symbol)
    return info;
  info.found = true;
  info.descriptor = kind;
  info.handle = symbol->handle().value();
  info.name = symbol->m_symbol_name;
  info.address = symbol->m_start_address;
  info.size = symbol->m_byte_size;
  return info;
}

FunctionInfo Copy(const syb::FunctionSymbol* function)
{
  FunctionInfo info;
  if (!function)
    return info;
  info.handle = function->handle().value();
  info.name = function->m_symbol_name;
  info.address = function->m_start_address;
  info.size = function->m_byte_size;
  info.is_no_return = function->m_never_returns;
  return info;
}

} // namespace

void SymbolGuardian::Read(const std::function<void(const syb::SymbolDatabase&)>& callback) const
{
  std::shared_lock lock(m_lock);
  callback(m_database);
}

void SymbolGuardian::ModifyDatabase(const std::function<void(syb::SymbolDatabase&)>& callback)
{
  std::unique_lock lock(m_lock);
  callback(m_database);
  // Readers share the lock, so they must find the indexes complete.
  m_database.link_indexes();
}

SymbolInfo SymbolGuardian::SymbolStartingAtAddress(uint32_t address, uint32_t kinds) const
{
  std::shared_lock lock(m_lock);
  syb::SymbolKind kind = syb::KIND_DATA_TYPE;
  const syb::Symbol* symbol = m_database.symbol_at_address(address, kinds, &kind);
  return Copy(symbol, kind);
}

SymbolInfo SymbolGuardian::SymbolAfterAddress(uint32_t address, uint32_t kinds) const
{
  std::shared_lock lock(m_lock);
  syb::SymbolKind kind = syb::KIND_DATA_TYPE;
  const syb::Symbol* symbol = m_database.next_symbol_after(address, kinds, &kind);
  return Copy(symbol, kind);
}

SymbolInfo SymbolGuardian::SymbolOverlappingAddress(uint32_t address, uint32_t kinds) const
{
  std::shared_lock lock(m_lock);
  syb::SymbolKind kind = syb::KIND_DATA_TYPE;
  const syb::Symbol* symbol = m_database.symbol_covering(address, kinds, &kind);
  return Copy(symbol, kind);
}

SymbolInfo SymbolGuardian::SymbolWithName(const std::string& name, uint32_t kinds) const
{
  std::shared_lock lock(m_lock);
  syb::SymbolKind kind = syb::KIND_DATA_TYPE;
  const syb::Symbol* symbol = m_database.symbol_named(name, kinds, &kind);
  return Copy(symbol, kind);
}

bool SymbolGuardian::FunctionExistsWithStartingAddress(uint32_t address) const
{
  std::shared_lock lock(m_lock);
  return m_database.function_list.handle_at_address(address).valid();
}

bool SymbolGuardian::FunctionExistsThatOverlapsAddress(uint32_t address) const
{
  std::shared_lock lock(m_lock);
  return m_database.function_list.symbol_covering(address) != nullptr;
}

FunctionInfo SymbolGuardian::FunctionStartingAtAddress(uint32_t address) const
{
  std::shared_lock lock(m_lock);
  const syb::SymbolHandle handle = m_database.function_list.handle_at_address(address);
  return Copy(m_database.function_list.find_by_handle(handle));
}

FunctionInfo SymbolGuardian::FunctionOverlappingAddress(uint32_t address) const
{
  std::shared_lock lock(m_lock);
  return Copy(m_database.function_list.symbol_covering(address));
}

void SymbolGuardian::ClearIrxModules()
{
  std::unique_lock lock(m_lock);
  std::vector<syb::SymbolHandle> modules;
  for (const syb::ModuleSymbol& module : m_database.module_list)
  {
    if (module.m_irx_module)
      modules.push_back(module.handle());
  }
  for (syb::SymbolHandle module : modules)
    m_database.remove_by_module(module, false);
  m_database.link_indexes();
}
