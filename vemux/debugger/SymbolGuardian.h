// One symbol database behind a reader-writer lock. Readers run under the shared lock, writers
// under the exclusive one, and the queries copy what they find so that no reference into the
// database outlives the lock. Callbacks must not call back into the same guardian.
#pragma once

#include "syb/symbol_database.h"

#include <cstdint>
#include <functional>
#include <shared_mutex>
#include <string>

// A copy of one function symbol; the "none" value has handle and address 0xFFFFFFFF.
struct FunctionInfo
{
  uint32_t handle = 0xFFFFFFFF;
  std::string name;
  uint32_t address = 0xFFFFFFFF;
  uint32_t size = 0;
  bool is_no_return = false;
};

// A copy of one symbol of any kind; `found` is false (and the rest as constructed) when the query
// found nothing.
struct SymbolInfo
{
  bool found = false;
  syb::SymbolKind descriptor = syb::KIND_DATA_TYPE;
  uint32_t handle = 0xFFFFFFFF;
  std::string name;
  uint32_t address = 0xFFFFFFFF;
  uint32_t size = 0;
};

class SymbolGuardian
{
public:
  void Read(const std::function<void(const syb::SymbolDatabase&)>& callback) const;
  void ModifyDatabase(const std::function<void(syb::SymbolDatabase&)>& callback);

  // `kinds` is an OR of syb::SymbolKind bits.
  SymbolInfo SymbolStartingAtAddress(uint32_t address, uint32_t kinds) const;
  SymbolInfo SymbolAfterAddress(uint32_t address, uint32_t kinds) const;
  SymbolInfo SymbolOverlappingAddress(uint32_t address, uint32_t kinds) const;
  SymbolInfo SymbolWithName(const std::string& name, uint32_t kinds) const;

  bool FunctionExistsWithStartingAddress(uint32_t address) const;
  bool FunctionExistsThatOverlapsAddress(uint32_t address) const;
  FunctionInfo FunctionStartingAtAddress(uint32_t address) const;
  FunctionInfo FunctionOverlappingAddress(uint32_t address) const;

  // Removes every IRX module with all its symbols: the IOP is rebooting.
  void ClearIrxModules();

private:
  syb::SymbolDatabase m_database;
  mutable std::shared_mutex m_lock;
};

extern SymbolGuardian g_ee_symbol_guardian;
extern SymbolGuardian g_iop_symbol_guardian;
