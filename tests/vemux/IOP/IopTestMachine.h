// A reset IOP for tests: its memory reserved and laid out (2 MiB of RAM unless asked), the
// processor reset with the boot vector off, the default links, the EE outside its event test.
// RunIopProgram loads a raw image into IOP RAM and runs it under an execution provider until the
// program's final break.
#pragma once

#include "vemux/IOP/IopLinks.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

class IopTest : public ::testing::Test
{
protected:
  void SetUp() override;
  void TearDown() override;
  // Lays memory out again for the RAM size: 8 MiB when `extended`.
  void ResetMemory(bool extended);
};

// The bytes of a file; empty with the reason in `error` when it cannot be read.
std::vector<uint8_t> ReadFileBytes(const std::string& path, std::string* error);

struct IopCpuProvider;

// Lays out a machine as the fixture does; false with the reason when the memory cannot be had.
bool ResetIopTestMachine(bool extended, std::string* error);

// The GTE reached through the links, as the machine connects it.
class IopGteLinks final : public IopLinks
{
public:
  bool ExecuteCop2() override;
  bool LoadCop2(uint32_t rt, uint32_t value) override;
  bool StoreCop2(uint32_t rt, uint32_t* value) override;
};

// The state a program leaves, compared between providers.
struct IopRunState
{
  uint32_t gpr[32], hi, lo, cop0[32], gteData[32], gteControl[32], pc;
  std::vector<uint8_t> ram;
};

IopRunState CaptureIopState();
// The same into `state`, whose RAM buffer is reused: a fresh 2 MiB buffer per capture costs its
// page faults, under AddressSanitizer its shadow's too.
void CaptureIopState(IopRunState& state);
// The first difference, or "same".
std::string DescribeIopDifference(const IopRunState& interpreter, const IopRunState& recompiler);


// Loads `image` at `address`, starts there and runs the provider (the interpreter unless given)
// until a break is taken or `maxBlocks` slices of 8000 EE cycles have passed; true when the break
// came. A provider other than the interpreter is reset first, and stays the active one.
bool RunIopProgram(const std::vector<uint8_t>& image, uint32_t address, uint32_t maxBlocks,
                   const IopCpuProvider* provider = nullptr);
// Runs from `pc` under the active provider as it stands (compiled code kept), as RunIopProgram
// runs once it has loaded the image.
bool ContinueIopProgram(uint32_t pc, uint32_t maxBlocks);
