// The "SIFdma" section: a transfer saved while one side waits for the other ends, after loading,
// exactly as without the break; loaded FIFO positions and counts that do not fit the ring are
// refused and leave the channels as they were.
#include "SifFixture.h"

#include "common/LogRecorder.h"
#include "vemux/State/SaveState.h"

namespace {

using SifSaveStateTest = SifTest;

std::vector<uint8_t> Save()
{
  std::vector<uint8_t> data;
  memSavingState saving(data);
  EXPECT_TRUE(sifFreezeState(saving));
  return data;
}

bool Load(std::vector<uint8_t> data)
{
  memLoadingState loading(data);
  return sifFreezeState(loading);
}


struct Scenario
{
  const char* name;
  // Sets up memory and starts the side that runs first; it stops waiting for the other.
  void (*first)(SifSaveStateTest& test);
  // Starts the other side.
  void (*second)(SifSaveStateTest& test);
};

TEST_F(SifSaveStateTest, ATransferSavedWhileOneSideWaitsEndsAlike)
{
  static const Scenario kScenarios[] = {
    {"SIF1, the EE side filled the FIFO",
     [](SifSaveStateTest& t) {
       SetEeWordAt(0x10000, 100 | 7u << 28);
       SetEeWordAt(0x10010, 0x20000 | 0x40000000);
       SetEeWordAt(0x10014, 396);
       for (uint32_t w = 4; w < 400; w++)
         SetEeWordAt(0x10010 + 4 * w, 0x3300 + w);
       t.StartEe(1, 0x105, 0, 0, 0x10000);
     },
     [](SifSaveStateTest& t) { t.StartIop1(); }},
    {"SIF0, the IOP side filled the FIFO",
     [](SifSaveStateTest& t) {
       t.iop->SetWord(0x1000, 0x20000 | 0x40000000);
       t.iop->SetWord(0x1004, 601);
       t.iop->SetWord(0x1008, 151 | 7u << 28);
       t.iop->SetWord(0x100C, 0x300000);
       for (uint32_t w = 0; w < 601; w++)
         t.iop->SetWord(0x20000 + 4 * w, 0x6600 + w);
       t.StartIop0(0x1000);
     },
     [](SifSaveStateTest& t) { t.StartEe(0, 0x104, 0, 0); }},
  };
  for (const Scenario& s : kScenarios)
  {
    SCOPED_TRACE(s.name);
    s.first(*this);
    const std::vector<uint8_t> state = Save();
    const Machine before = Capture();

    s.second(*this);
    RunUntilIdle();
    const Machine straight = Capture();

    Apply(before);
    sifReset();
    ASSERT_TRUE(Load(state));
    s.second(*this);
    RunUntilIdle();
    const Machine loaded = Capture();
    EXPECT_TRUE(loaded.eeRegisters == straight.eeRegisters);
    EXPECT_TRUE(loaded.eeRam == straight.eeRam);
    EXPECT_TRUE(loaded.iopRam == straight.iopRam);
    EXPECT_EQ(std::memcmp(&loaded.sif0, &straight.sif0, sizeof(SifChannelState)), 0);
    EXPECT_EQ(std::memcmp(&loaded.sif1, &straight.sif1, sizeof(SifChannelState)), 0);
    Restart();
  }
}

struct Damage
{
  const char* name;
  uint32_t offset;  // into the section, after its 32-byte tag
  int32_t value;
};

constexpr uint32_t kSif1 = 580;
constexpr Damage kDamages[] = {
  {"SIF0 readPos past the ring", 0x210, 128},
  {"SIF0 writePos negative", 0x214, -1},
  {"SIF0 size over 128", 0x218, 129},
  {"SIF0 size disagreeing with the positions", 0x218, 7},
  {"SIF0 IOP padding over 3 words", 0x22C, 4},
  {"SIF0 IOP counter negative", 0x230, -5},
  {"SIF0 EE busy flag not 0 or 1", 0x21C, 0x0200},
  {"SIF1 readPos far outside", kSif1 + 0x210, 0x7FFFFFF0},
  {"SIF1 size negative", kSif1 + 0x218, -4},
  {"SIF1 IOP counter over 20 bits", kSif1 + 0x230, 0x100000},
};

TEST_F(SifSaveStateTest, DamagedPositionsAreRefused)
{
  std::vector<uint32_t> words = {1, 2, 3, 4, 5, 6};
  sif0State.fifo.Write(words.data(), 6);
  sif1State.fifo.Write(words.data(), 5);
  const std::vector<uint8_t> good = Save();
  const SifChannelState sif0 = sif0State, sif1 = sif1State;
  for (const Damage& d : kDamages)
  {
    SCOPED_TRACE(d.name);
    std::vector<uint8_t> bad = good;
    std::memcpy(&bad[32 + d.offset], &d.value, sizeof(d.value));
    LogRecorder log;
    EXPECT_FALSE(Load(bad));
    EXPECT_NE(log.Text().find("state refused"), std::string::npos);
    EXPECT_EQ(std::memcmp(&sif0State, &sif0, sizeof(sif0)), 0);
    EXPECT_EQ(std::memcmp(&sif1State, &sif1, sizeof(sif1)), 0);
  }
  std::vector<uint8_t> other_tag = good;
  other_tag[0] = 'X';
  EXPECT_FALSE(Load(other_tag));
  EXPECT_FALSE(Load(std::vector<uint8_t>(good.begin(), good.end() - 1)));
  EXPECT_TRUE(Load(good));
}

} // namespace
