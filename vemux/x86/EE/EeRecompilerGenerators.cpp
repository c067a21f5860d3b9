// Which opcode records the recompiler compiles itself: a generator per record, found by an
// instruction word of the record. Records without one run their interpreter body.
#include "vemux/x86/EE/EeRecompiler.h"

#include "vemux/EE/EeOpcodes.h"

#include <unordered_map>

namespace {

std::unordered_map<const EeOpcodeRecord*, EeRecGenerator>& Generators()
{
  static std::unordered_map<const EeOpcodeRecord*, EeRecGenerator> generators;
  return generators;
}

} // namespace

void recAddGenerators(const EeRecGeneratorEntry* entries, int count)
{
  for (int i = 0; i < count; i++)
    Generators()[&eeLookupOpcode(entries[i].word)] = entries[i].generator;
}

EeRecGenerator recGeneratorFor(const EeOpcodeRecord& record)
{
  static const bool registered = [] {
    recRegisterIntegerGenerators();
    recRegisterCop0Generators();
    recRegisterSystemGenerators();
    recRegisterBranchGenerators();
    recRegisterCopBranchGenerators();
    recRegisterLoadStoreGenerators();
    recRegisterFpuGenerators();
    recRegisterMmiGenerators();
    return true;
  }();
  (void)registered;
  const auto it = Generators().find(&record);
  return it == Generators().end() ? recUndefinedGenerator(record) : it->second;
}
