// A reset IOP for tests: its memory reserved and laid out (2 MiB of RAM unless asked), the
// processor reset with the boot vector off, the default links, the EE outside its event test.
// RunIopProgram loads a raw image into IOP RAM and runs it under an execution provider until the
// program's final break.
#pragma once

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

// Loads `image` at `address`, starts there and runs the provider (the interpreter unless given)
// until a break is taken or `maxBlocks` slices of 8000 EE cycles have passed; true when the break
// came. A provider other than the interpreter is reset first, and stays the active one.
bool RunIopProgram(const std::vector<uint8_t>& image, uint32_t address, uint32_t maxBlocks,
                   const IopCpuProvider* provider = nullptr);
