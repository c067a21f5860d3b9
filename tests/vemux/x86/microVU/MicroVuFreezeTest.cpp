// The units' saved pipeline states in the core-state freeze: both states in order, a round trip,
// states read from a file that the analysis could not have produced, and a file saved without them.
#include "vemux/State/SaveState.h"
#include "vemux/State/SaveStateFreezes.h"
#include "vemux/x86/microVU/MicroVu.h"
#include "vemux/x86/microVU/MicroVuProviders.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

MvuPipelineState SampleState(uint8_t seed)
{
  MvuPipelineState state{};
  state.exactMatch = 5;
  state.flagInfo = 0xE4;
  state.qLatency = 13;
  state.pLatency = 54;
  state.kickLatency = 1;
  state.viBackupReg = 15;
  state.blockKind = 2;
  state.rLatency = 1;
  state.kickCycles = 0x12345678u + seed;
  state.vi15Known = 1;
  state.vi15Value = 0xBEEF;
  state.viLatency[seed % 15 + 1] = 4;
  state.vfLatency[seed % 32][1] = 0x44;
  return state;
}

class MicroVuFreezeTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ResetSaveStateFreezes();
    mvuUnit0.savedState = SampleState(1);
    mvuUnit1.savedState = SampleState(2);
  }
  void TearDown() override
  {
    ResetSaveStateFreezes();
    mvuUnit0.savedState = {};
    mvuUnit1.savedState = {};
  }

  static std::vector<uint8_t> Save()
  {
    std::vector<uint8_t> data;
    memSavingState saving(data);
    EXPECT_TRUE(mVUFreezeSavedStates(saving));
    return data;
  }
};

TEST_F(MicroVuFreezeTest, SavesBothStatesInOrderAndLoadsThemBack)
{
  std::vector<uint8_t> data = Save();
  ASSERT_EQ(data.size(), 192u);
  EXPECT_EQ(std::memcmp(data.data(), &mvuUnit0.savedState, 96), 0);
  EXPECT_EQ(std::memcmp(data.data() + 96, &mvuUnit1.savedState, 96), 0);
  mvuUnit0.savedState = {};
  mvuUnit1.savedState = {};
  memLoadingState loading(data);
  EXPECT_TRUE(mVUFreezeSavedStates(loading));
  const MvuPipelineState expected0 = SampleState(1);
  const MvuPipelineState expected1 = SampleState(2);
  EXPECT_EQ(std::memcmp(&mvuUnit0.savedState, &expected0, 96), 0);
  EXPECT_EQ(std::memcmp(&mvuUnit1.savedState, &expected1, 96), 0);
}

TEST_F(MicroVuFreezeTest, RefusesStatesTheAnalysisCannotProduce)
{
  struct Case
  {
    const char* what;
    void (*spoil)(MvuPipelineState&);
  };
  const Case cases[] = {
    {"blockKind 3", [](MvuPipelineState& s) { s.blockKind = 3; }},
    {"viBackupReg 16", [](MvuPipelineState& s) { s.viBackupReg = 16; }},
    {"flagInfo bit 0", [](MvuPipelineState& s) { s.flagInfo |= 1; }},
    {"flagInfo bit 1", [](MvuPipelineState& s) { s.flagInfo |= 2; }},
    {"exactMatch 8", [](MvuPipelineState& s) { s.exactMatch = 8; }},
    {"reserved", [](MvuPipelineState& s) { s.reserved = 1; }},
    {"Q latency 14", [](MvuPipelineState& s) { s.qLatency = 14; }},
    {"P latency 55", [](MvuPipelineState& s) { s.pLatency = 55; }},
    {"R latency 2", [](MvuPipelineState& s) { s.rLatency = 2; }},
    {"kick latency 2", [](MvuPipelineState& s) { s.kickLatency = 2; }},
    {"VI0 latency", [](MvuPipelineState& s) { s.viLatency[0] = 1; }},
    {"VI latency 5", [](MvuPipelineState& s) { s.viLatency[7] = 5; }},
    {"VF lane latency 5 (low nibble)", [](MvuPipelineState& s) { s.vfLatency[3][0] = 0x05; }},
    {"VF lane latency 15 (high nibble)", [](MvuPipelineState& s) { s.vfLatency[31][1] = 0xF0; }},
  };
  for (int unit = 0; unit < 2; unit++)
  {
    for (const Case& c : cases)
    {
      std::vector<uint8_t> data = Save();
      MvuPipelineState spoiled = SampleState(static_cast<uint8_t>(unit + 1));
      c.spoil(spoiled);
      std::memcpy(data.data() + 96 * unit, &spoiled, 96);
      mvuUnit0.savedState = {};
      mvuUnit1.savedState = {};
      memLoadingState loading(data);
      EXPECT_FALSE(mVUFreezeSavedStates(loading)) << c.what << " on VU" << unit;
      EXPECT_TRUE(loading.HasError()) << c.what;
      EXPECT_EQ(mvuUnit0.savedState.qLatency, 0) << c.what << ": nothing is applied";
      EXPECT_EQ(mvuUnit1.savedState.qLatency, 0) << c.what << ": nothing is applied";
      mvuUnit0.savedState = SampleState(1);
      mvuUnit1.savedState = SampleState(2);
    }
  }
}

TEST_F(MicroVuFreezeTest, ShortDataIsRefused)
{
  std::vector<uint8_t> data = Save();
  data.resize(150);
  mvuUnit1.savedState = {};
  memLoadingState loading(data);
  EXPECT_FALSE(mVUFreezeSavedStates(loading));
  EXPECT_EQ(mvuUnit1.savedState.qLatency, 0);
}

TEST_F(MicroVuFreezeTest, StateSavedWithoutTheSectionFailsToLoad)
{
  std::vector<uint8_t> data;
  {
    memSavingState saving(data);
    ASSERT_TRUE(saving.FreezeInternals(nullptr));
  }
  mVUInstallFreeze();
  mvuUnit0.savedState = {};
  memLoadingState loading(data);
  EXPECT_FALSE(loading.FreezeInternals(nullptr));
  EXPECT_TRUE(loading.HasError());
  EXPECT_EQ(mvuUnit0.savedState.qLatency, 0);
}

} // namespace
