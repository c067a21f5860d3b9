#include "vemux/x86/EeInstUsage.h"

#include "common/emitter/Failure.h"

#include <cstring>

void recInstUsageClear(EeInstUsage* record)
{
  std::memset(record, 0, sizeof(*record));
  std::memset(record->gpr, EeUsage::Live, sizeof(record->gpr));
  std::memset(record->fpr, EeUsage::Live, sizeof(record->fpr));
  std::memset(record->vf, EeUsage::Live, sizeof(record->vf));
  std::memset(record->vi, EeUsage::Live, sizeof(record->vi));
}

namespace {

template <int Slots>
void Append(uint8_t (&types)[Slots], uint8_t (&regs)[Slots], uint8_t type, uint8_t reg)
{
  for (int i = 0; i < Slots; i++)
  {
    if (types[i] == 0)
    {
      types[i] = type;
      regs[i] = reg;
      return;
    }
  }
  VEMUX_EMITTER_STOP("Instruction usage record has no room for another register");
}

template <int Slots>
bool Holds(const uint8_t (&types)[Slots], const uint8_t (&regs)[Slots], uint8_t type, uint8_t reg)
{
  for (int i = 0; i < Slots; i++)
  {
    if (types[i] == type && regs[i] == reg)
      return true;
  }
  return false;
}

} // namespace

void recInstUsageRecord(EeInstUsage* record, uint8_t type, uint8_t reg, bool write)
{
  if (write)
    Append(record->writeType, record->writeReg, type, reg);
  else
    Append(record->readType, record->readReg, type, reg);
}

int recInstUsageFirstTouch(const EeInstUsage* first, int count, uint8_t type, uint8_t reg)
{
  // Kind 0 marks a free slot; a temporary has no next use.
  if (type == 0)
    return 0;
  for (int i = 0; i < count; i++)
  {
    const EeInstUsage& record = first[i];
    if (Holds(record.writeType, record.writeReg, type, reg) || Holds(record.readType, record.readReg, type, reg))
      return i + 1;
  }
  return 0;
}
