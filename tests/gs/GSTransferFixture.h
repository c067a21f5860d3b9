#pragma once

#include "GSReference.h"

#include "vemux/GS/GSLocalMemory.h"

#include <gtest/gtest.h>

#include <vector>

// Local memory filled with a fixed random pattern, a plain reference copy of it, and helpers to
// describe a transfer rectangle in register form.
class GSTransferFixture : public testing::Test
{
protected:
  GSTransferFixture();
  // Skips when the vector level in use (forced by OVERRIDE_VECTOR_ISA) names a build this
  // processor cannot run.
  void SetUp() override;

  // Back to the random pattern, in the local memory and the reference.
  void ResetMemory();
  // True when the local memory equals the reference byte for byte; reports the first difference.
  testing::AssertionResult MemoryMatchesReference() const;

  static GIFRegBITBLTBUF Blit(const gsref::Transfer& t);
  static GIFRegTRXPOS Pos(const gsref::Transfer& t);
  static GIFRegTRXREG Reg(const gsref::Transfer& t);
  // Host bytes of the whole rectangle.
  static size_t TransferBytes(const gsref::Transfer& t);
  static std::vector<uint8_t> RandomBytes(size_t size, uint32_t seed);

  GSLocalMemory mem;
  gsref::Memory ref;
  std::vector<uint8_t> pattern;
};
