// What the VM life-cycle tests share: the fixtures made by scripts/fixtures/vmlife, and a machine
// set-up with a base settings layer, folders in a scratch directory, the synthetic ROM as the BIOS
// and the recording fakes of the life cycle's links.
#pragma once

#include "FakeLifecycleLinks.h"

#include "vemux/ScratchFiles.h"

#include "common/MemorySettingsInterface.h"

#include <gtest/gtest.h>

#include <string>

// A file made by scripts/fixtures/vmlife ("boot.rom", "game.iso", ...).
std::string LifecycleFixture(const std::string& name);
// The key=value lines of a fixture text file.
std::string FixtureValue(const std::string& file, const std::string& key);

// How often `part` occurs in `text`.
size_t CountOf(const std::string& text, const std::string& part);

// Base settings with the synthetic ROM as the BIOS and one bound controller, folders inside a
// scratch directory, the game database of the fixtures, and the fakes installed. No machine runs
// before or after a test.
class LifecycleTest : public ::testing::Test
{
public:
  void SetUp() override;
  void TearDown() override;

  // Writes a file into the scratch directory and returns its path.
  std::string Scratch(const char* name, const std::string& bytes = {});

  static MemorySettingsInterface& Base();
  // The base settings of SetUp again.
  static void ResetBase();

  ScratchDir dir;
  FakeLifecycleLinks links;
};
