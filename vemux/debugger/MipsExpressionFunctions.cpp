#include "vemux/debugger/MipsExpressionFunctions.h"

#include "syb/symbol_database.h"
#include "vemux/EE/EeOpcodes.h"
#include "vemux/EE/EeRegisters.h"
#include "vemux/debugger/DebugInterface.h"
#include "vemux/debugger/SymbolGuardian.h"

#include <strings.h>

namespace {

// The address of a symbol whose address is known.
bool KnownAddress(const syb::Symbol* symbol, uint64_t& value)
{
  if (!symbol || symbol->m_start_address == 0xFFFFFFFF)
    return false;
  value = symbol->m_start_address;
  return true;
}

bool ReadsRegisterNumber(const char* name, char prefix, int number)
{
  if (name[0] != prefix && name[0] != prefix - 'a' + 'A')
    return false;
  return std::to_string(number) == name + 1;
}

} // namespace

MipsExpressionFunctions::MipsExpressionFunctions(DebugInterface* cpu, const syb::SymbolDatabase* database,
  bool shouldEnumerateSymbols)
  : m_cpu(cpu)
  , m_database(database)
{
  if (!shouldEnumerateSymbols)
    return;
  if (m_database)
    EnumerateSymbols(*m_database);
  else
    m_cpu->SymbolStore().Read([this](const syb::SymbolDatabase& db) { EnumerateSymbols(db); });
}

void MipsExpressionFunctions::EnumerateSymbols(const syb::SymbolDatabase& database)
{
  for (const syb::FunctionSymbol& function : database.function_list)
    m_functionHandles.emplace(function.m_symbol_name, function.handle().value());
  for (const syb::GlobalVariableSymbol& global : database.global_variable_list)
    m_globalHandles.emplace(global.m_symbol_name, global.handle().value());
}

bool MipsExpressionFunctions::parseReference(const char* name, uint64_t& reference)
{
  for (int n = 0; n < 32; n++)
  {
    if (ReadsRegisterNumber(name, 'r', n) || strcasecmp(name, m_cpu->NameOfRegister(0, n)) == 0)
    {
      reference = static_cast<uint64_t>(n);
      return true;
    }
    if (ReadsRegisterNumber(name, 'f', n))
    {
      reference = ExpressionReference::Fpr + static_cast<uint64_t>(n);
      return true;
    }
  }
  static constexpr struct
  {
    const char* name;
    uint64_t code;
  } kNames[] = {{"pc", ExpressionReference::Pc}, {"hi", ExpressionReference::Hi}, {"lo", ExpressionReference::Lo},
    {"target", ExpressionReference::Target}, {"store", ExpressionReference::Store},
    {"load", ExpressionReference::Load}};
  for (const auto& entry : kNames)
  {
    if (strcasecmp(name, entry.name) == 0)
    {
      reference = entry.code;
      return true;
    }
  }
  return false;
}

bool MipsExpressionFunctions::FindSymbol(const syb::SymbolDatabase& database, const std::string& name,
  uint64_t& value) const
{
  if (auto it = m_functionHandles.find(name); it != m_functionHandles.end())
  {
    if (KnownAddress(database.function_list.find_by_handle(syb::SymbolHandle(it->second)), value))
      return true;
  }
  if (auto it = m_globalHandles.find(name); it != m_globalHandles.end())
  {
    if (KnownAddress(database.global_variable_list.find_by_handle(syb::SymbolHandle(it->second)), value))
      return true;
  }
  return KnownAddress(database.symbol_named(name, syb::ALL_SYMBOL_KINDS), value);
}

bool MipsExpressionFunctions::parseSymbol(char* name, uint64_t& value)
{
  const std::string text(name);
  if (m_database)
    return FindSymbol(*m_database, text, value);
  bool found = false;
  m_cpu->SymbolStore().Read([&](const syb::SymbolDatabase& db) { found = FindSymbol(db, text, value); });
  return found;
}

uint64_t MipsExpressionFunctions::getReferenceValue(uint64_t reference)
{
  if (reference < 32)
    return m_cpu->GetRegisterValue(0, static_cast<int>(reference)).Low();
  if (reference == ExpressionReference::Pc)
    return m_cpu->GetProgramCounter();
  if (reference == ExpressionReference::Hi)
    return m_cpu->ReadHi().Low();
  if (reference == ExpressionReference::Lo)
    return m_cpu->ReadLo().Low();
  if (reference == ExpressionReference::Target || reference == ExpressionReference::Store ||
      reference == ExpressionReference::Load)
  {
    const uint32_t instruction = m_cpu->ReadU32(m_cpu->GetProgramCounter(), nullptr);
    const EeOpcodeRecord& record = eeLookupOpcode(instruction);
    if (!(record.flags & EeOpcodeFlags::Memory))
      return 0;
    // The base register is read from the EE's register file on either interface.
    const uint32_t base = static_cast<uint32_t>(eeCpuRegs.gpr[(instruction >> 21) & 31].Low());
    const uint32_t address = base + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(instruction)));
    if (reference == ExpressionReference::Target)
      return address;
    if (reference == ExpressionReference::Load)
      return (record.flags & EeOpcodeFlags::Load) ? address : 0;
    return (record.flags & EeOpcodeFlags::Store) ? address : 0;
  }
  if (reference >= ExpressionReference::Fpr && reference < ExpressionReference::Fpr + 32)
    return m_cpu->GetRegisterValue(2, static_cast<int>(reference - ExpressionReference::Fpr)).Low();
  return ~0ull;
}

int MipsExpressionFunctions::getReferenceType(uint64_t reference)
{
  return (reference & 0x4000) || (reference & 0x10000) ? 2 : 0;
}

bool MipsExpressionFunctions::getMemoryValue(uint32_t address, int size, uint64_t& value, std::string& error)
{
  if (size != 1 && size != 2 && size != 4 && size != 8)
  {
    SetExpressionError(error, "Invalid memory access size %d.", size);
    return false;
  }
  if (address % static_cast<uint32_t>(size) != 0)
  {
    SetExpressionError(error, "Invalid memory access (unaligned).");
    return false;
  }
  switch (size)
  {
    case 1: value = m_cpu->ReadU8(address, nullptr); break;
    case 2: value = m_cpu->ReadU16(address, nullptr); break;
    case 4: value = m_cpu->ReadU32(address, nullptr); break;
    default: value = m_cpu->ReadU64(address, nullptr); break;
  }
  return true;
}

bool EvaluateCompiledExpression(DebugInterface* cpu, const std::vector<ExpressionToken>& tokens, uint64_t& result,
  std::string& error)
{
  MipsExpressionFunctions functions(cpu, nullptr, false);
  return RunPostfixExpression(tokens, functions, result, error);
}
