#include "vemux/EE/EeIopLinks.h"

namespace {

// The IOP's clock after its reset.
constexpr uint32_t kIopClockHz = 36864000;

// The idle IOP's counters: it has run exactly what it was given, and its next event stays one
// second ahead.
struct IdleIop
{
  uint64_t cycle = 0;
  uint64_t next_event = kIopClockHz;
  uint32_t clock = kIopClockHz;
  bool run_requested = false;

  void KeepNextEventAhead() { next_event = cycle + clock; }
};

IdleIop s_idle;
EeIopLinks s_default_iop_links;

} // namespace

EeIopLinks* Ee::installedIopLinks = &s_default_iop_links;

EeIopLinks::EeIopLinks() : m_counters{&s_idle.run_requested, &s_idle.cycle, &s_idle.next_event, &s_idle.clock} {}

EeIopLinks::~EeIopLinks() = default;

int32_t EeIopLinks::ExecuteBlock(int32_t credit)
{
  // The EE runs eight cycles for each IOP cycle; what does not make a whole IOP cycle stays owed.
  if (credit <= 0)
    return credit;
  s_idle.cycle += static_cast<uint32_t>(credit / 8);
  s_idle.KeepNextEventAhead();
  return credit % 8;
}

void EeIopLinks::RunEventTest() {}

void EeIopLinks::SetCycle(uint64_t cycle)
{
  s_idle.cycle = cycle;
  s_idle.KeepNextEventAhead();
}

void EeIopLinks::SetClockRate(uint32_t hz)
{
  s_idle.clock = hz;
  s_idle.KeepNextEventAhead();
}

int32_t EeIopLinks::SliceRemaining()
{
  return 0;
}

void EeIopLinks::EndSlice() {}

void EeIopLinks::ResetCpu()
{
  s_idle = IdleIop{};
}

void EeIopLinks::RaiseIrq(uint32_t) {}

uint32_t EeIopLinks::HwRegister(uint32_t)
{
  return 0;
}

void EeIopLinks::SetHwRegister(uint32_t, uint32_t) {}

void EeIopLinks::CountersOnVBlankStart() {}

void EeIopLinks::CountersOnVBlankEnd() {}

void EeIopLinks::CountersOnHBlankStart() {}

void EeIopLinks::CountersOnHBlankEnd() {}

uint32_t EeIopLinks::PgifRead32(uint32_t)
{
  return 0;
}

void EeIopLinks::PgifWrite32(uint32_t, uint32_t) {}

u128 EeIopLinks::PgifRead128(uint32_t)
{
  return u128::From64(0);
}

void EeIopLinks::PgifWrite128(uint32_t, const u128&) {}

void EeIopLinks::ResetSpu2(bool) {}

void EeIopLinks::SetCdromSectorPeriod() {}

void EeIopLinks::ResetUsbHost() {}

uint8_t* EeIopLinks::Ram()
{
  return nullptr;
}

void EeIopLinks::RaiseDmaIcrIrq(uint32_t) {}

void EeIopLinks::RaiseDmaIcr2Irq(uint32_t) {}

void EeIopLinks::ScheduleEvent(int32_t, int32_t) {}

void EeIopLinks::ClearTranslatedCode(uint32_t, uint32_t) {}

void Ee::SetIopLinks(EeIopLinks* links)
{
  installedIopLinks = links ? links : &s_default_iop_links;
}
