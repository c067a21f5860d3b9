// Puts the IOP into the machine: reserves its memory once per process, and installs the IOP as
// what the EE side reaches through its IOP and device links, with the IOP's save-state entries.
#pragma once

#include "vemux/EE/EeIopLinks.h"

class Error;

// The IOP processor as the EE's event test drives it, with the PS1 graphics interface window. The
// machine derives from it to add the units on the IOP bus that the EE side re-times.
class IopEeSideLinks : public EeIopLinks
{
public:
  IopEeSideLinks();
  int32_t ExecuteBlock(int32_t credit) override;
  void RunEventTest() override;
  void SetCycle(uint64_t cycle) override;
  void SetClockRate(uint32_t hz) override;
  int32_t SliceRemaining() override;
  void EndSlice() override;
  void ResetCpu() override;
  void RaiseIrq(uint32_t line) override;
  uint32_t HwRegister(uint32_t address) override;
  void SetHwRegister(uint32_t address, uint32_t value) override;
  void CountersOnVBlankStart() override;
  void CountersOnVBlankEnd() override;
  void CountersOnHBlankStart() override;
  void CountersOnHBlankEnd() override;
  uint32_t PgifRead32(uint32_t address) override;
  void PgifWrite32(uint32_t address, uint32_t value) override;
  u128 PgifRead128(uint32_t address) override;
  void PgifWrite128(uint32_t address, const u128& value) override;
  uint8_t* Ram() override;
  void RaiseDmaIcrIrq(uint32_t channel) override;
  void RaiseDmaIcr2Irq(uint32_t index) override;
  void ScheduleEvent(int32_t id, int32_t delay) override;
  void ClearTranslatedCode(uint32_t address, uint32_t words) override;
};

// Called by the VM start. False with the reason when the IOP memory cannot be reserved or the
// FireWire stub cannot be created; then nothing is installed. Calling it again, at the next start,
// keeps the reservation and creates the FireWire stub afresh.
bool iopInstall(Error* error);
// Called by the VM shutdown: frees the FireWire stub and gives the EE its default IOP links back.
// The memory reservation stays for the next start.
void iopUninstall();
