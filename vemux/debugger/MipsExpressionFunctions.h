// The expression evaluator's view of a MIPS processor: register names of the debug interface,
// symbols of a database (or of the interface's guardian), registers and memory of the machine.
#pragma once

#include "vemux/debugger/ExpressionParser.h"

#include <map>

class DebugInterface;
namespace syb {
class SymbolDatabase;
}

// Reference codes beyond the general registers 0-31.
namespace ExpressionReference {
inline constexpr uint64_t Pc = 32;
inline constexpr uint64_t Hi = 33;
inline constexpr uint64_t Lo = 34;
inline constexpr uint64_t Target = 0x800;
inline constexpr uint64_t Store = 0x1000;
inline constexpr uint64_t Load = 0x2000;
inline constexpr uint64_t Fpr = 0x4000;
} // namespace ExpressionReference

class MipsExpressionFunctions final : public IExpressionFunctions
{
public:
  // Without a database, symbols are looked up under the interface's guardian's shared lock.
  MipsExpressionFunctions(DebugInterface* cpu, const syb::SymbolDatabase* database, bool shouldEnumerateSymbols);

  bool parseReference(const char* name, uint64_t& reference) override;
  bool parseSymbol(char* name, uint64_t& value) override;
  uint64_t getReferenceValue(uint64_t reference) override;
  int getReferenceType(uint64_t reference) override;
  bool getMemoryValue(uint32_t address, int size, uint64_t& value, std::string& error) override;

private:
  void EnumerateSymbols(const syb::SymbolDatabase& database);
  bool FindSymbol(const syb::SymbolDatabase& database, const std::string& name, uint64_t& value) const;

  DebugInterface* m_cpu;
  const syb::SymbolDatabase* m_database;
  std::map<std::string, uint32_t> m_functionHandles;
  std::map<std::string, uint32_t> m_globalHandles;
};

// Runs a compiled condition against the processor's live state; the per-hit check of breakpoints.
bool EvaluateCompiledExpression(DebugInterface* cpu, const std::vector<ExpressionToken>& tokens, uint64_t& result,
  std::string& error);
