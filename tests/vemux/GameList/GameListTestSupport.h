// What the game list tests share: the files made by scripts/fixtures/gamelist, the helper scripts
// beside them, and a list test set-up with a base settings layer, the emulator folders in a
// scratch directory, the fixtures' game database and an empty list.
#pragma once

#include "gs/Renderers/Common/ToolRun.h"
#include "vemux/ScratchFiles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

// A file made by scripts/fixtures/gamelist ("ps2cd.iso", "game.elf", ...).
std::string GameListFixture(const std::string& name);
// A script of scripts/fixtures/gamelist.
std::string GameListScript(const std::string& name);

// What the fixture script recorded of one file: its size by stat and its boot CRC.
struct FixtureFacts
{
  uint64_t size = 0;
  uint32_t crc = 0;
};
FixtureFacts FixtureFactsOf(const std::string& name);

// Runs a Python helper script with the arguments; its exit code and standard output.
ToolResult RunScript(const std::string& script, const std::vector<std::string>& arguments);

std::vector<std::string> SplitLines(const std::string& text);

class MemorySettingsInterface;
// The base settings layer the tests install; emptied at the start and end of every list test.
MemorySettingsInterface& GameListTestBase();

class GameListTest : public ::testing::Test
{
public:
  void SetUp() override;
  void TearDown() override;

  std::string Settings(const char* name) const;
  std::string Cache() const;
  std::string Covers(const char* name) const;
  // Writes a file into the scratch directory and returns its path.
  std::string Scratch(const std::string& name, const std::string& bytes = {}) const;

  ScratchDir dir;
};
