// The execution providers of the two units: the base class that the interpreters here and the VU
// recompiler implement, the interpreters, and the pointers to the provider in use per unit.
#pragma once

#include <cstdint>

class BaseVUmicroCPU
{
public:
  explicit BaseVUmicroCPU(uint32_t unit, bool interpreter) : unitIndex(unit), isInterpreter(interpreter) {}
  virtual ~BaseVUmicroCPU();
  BaseVUmicroCPU(const BaseVUmicroCPU&) = delete;
  BaseVUmicroCPU& operator=(const BaseVUmicroCPU&) = delete;

  virtual const char* ShortLabel() const = 0;
  virtual const char* LongLabel() const = 0;
  virtual bool IsRecompiler() const = 0;
  virtual void ShutdownUnit() = 0;
  virtual void ResetUnit() = 0;
  // A byte address in micro memory.
  virtual void SetStartAddress(uint32_t address) = 0;
  // Runs the unit for about `cycles` of its cycles, from TPC, while it is running.
  virtual void ExecuteCycles(uint32_t cycles) = 0;
  // One pair at TPC taken as a byte address.
  virtual void StepOnce() = 0;
  // Forgets translated code of micro memory [address, address + size).
  virtual void ClearPrograms(uint32_t address, uint32_t size) = 0;
  virtual void ResumeXgkick() = 0;

  const uint32_t unitIndex;
  const uint8_t isInterpreter;
};

// The micro-mode interpreter of one unit: pairs with their pipelines, stalls, branch delay and
// E-bit end, under the unit's floating-point control word.
template <int Unit>
class InterpVU final : public BaseVUmicroCPU
{
public:
  InterpVU() : BaseVUmicroCPU(Unit, true) {}
  const char* ShortLabel() const override;
  const char* LongLabel() const override;
  bool IsRecompiler() const override { return false; }
  void ShutdownUnit() override {}
  void ResetUnit() override;
  void SetStartAddress(uint32_t address) override;
  void ExecuteCycles(uint32_t cycles) override;
  void StepOnce() override;
  void ClearPrograms(uint32_t, uint32_t) override {}
  void ResumeXgkick() override {}
};
using InterpVU0 = InterpVU<0>;
using InterpVU1 = InterpVU<1>;

extern InterpVU0 vu0Interpreter;
extern InterpVU1 vu1Interpreter;
extern BaseVUmicroCPU* activeVu0Cpu;
extern BaseVUmicroCPU* activeVu1Cpu;
