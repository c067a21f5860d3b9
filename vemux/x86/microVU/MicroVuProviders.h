// The VU recompiler's execution providers for VU0 and VU1.
#pragma once

#include "vemux/VU/VuMicro.h"

template <int Unit>
class RecMicroVU final : public BaseVUmicroCPU
{
public:
  RecMicroVU() : BaseVUmicroCPU(Unit, false) {}
  ~RecMicroVU() override;
  const char* ShortLabel() const override;
  const char* LongLabel() const override;
  // The XGKICK sizing asks this to tell which provider runs VU1.
  bool IsRecompiler() const override { return true; }
  void ShutdownUnit() override;
  void ResetUnit() override;
  void SetStartAddress(uint32_t address) override;
  void ExecuteCycles(uint32_t cycles) override;
  void StepOnce() override {}
  void ClearPrograms(uint32_t address, uint32_t size) override;
  void ResumeXgkick() override;
};
using recMicroVU0 = RecMicroVU<0>;
using recMicroVU1 = RecMicroVU<1>;

extern recMicroVU0 vu0Recompiler;
extern recMicroVU1 vu1Recompiler;

// Installs the units' saved pipeline states into the core-state freeze.
void mVUInstallFreeze();

// Whether the recompiler providers may run micro programs: set when a machine's install finds the
// units set up in the code area (tests set it themselves); without it a unit set to the recompiler
// keeps its interpreter.
bool mVUProvidersAvailable();
void mVUSetProvidersAvailable(bool available);
// Points activeVu0Cpu and activeVu1Cpu at the recompiler or the interpreter (VU1 only once its
// thread is idle) and resets the chosen providers.
void mVUSelectProviders(bool useVu0, bool useVu1);
