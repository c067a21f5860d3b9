// Seeded hostile inputs to the scratchpad and SIF channels: random registers, tags, counts and
// addresses outside every region, random IOP tags and damaged "SIFdma" sections. Nothing may
// reach outside the machine's memory; the sanitizer builds run this too. Chains may loop, so the
// events run a bounded number of times.
#include "SifFixture.h"

#include "vemux/DMA/DmaCopy.h"
#include "vemux/DMA/SprDma.h"
#include "vemux/State/SaveState.h"

#include <cstdlib>
#include <random>

namespace {

using DmaHostileInputTest = SifTest;

uint32_t SeedCount()
{
  const char* text = std::getenv("VEMUX_DMA_HOSTILE_SEEDS");
  return text ? static_cast<uint32_t>(std::strtoul(text, nullptr, 0)) : 48;
}

// Addresses from every corner: RAM and its end, the scratchpad by either form, the VU window and
// past it, I/O space, anything.
uint32_t AnyAddress(std::mt19937& rng)
{
  const uint32_t low = static_cast<uint32_t>(rng()) & 0xFFF0;
  switch (rng() % 8)
  {
    case 0: return low;
    case 1: return 0x01FF0000 + low;
    case 2: return 0x70000000 | (low & 0x3FF0);
    case 3: return 0x80000000 | low;
    case 4: return 0x11000000 + (static_cast<uint32_t>(rng()) & 0x1FFF0);
    case 5: return 0x10000000 + low;
    case 6: return 0x0FFFFF00 + (low & 0xF0);
    default: return static_cast<uint32_t>(rng());
  }
}

uint32_t AnyCount(std::mt19937& rng)
{
  switch (rng() % 4)
  {
    case 0: return 0;
    case 1: return rng() % 16;
    case 2: return rng() % 1500;
    default: return rng() & 0xFFFF;
  }
}

void FillRandom(std::mt19937& rng, uint8_t* bytes, size_t size)
{
  for (size_t i = 0; i + 4 <= size; i += 4)
  {
    const uint32_t word = static_cast<uint32_t>(rng());
    std::memcpy(bytes + i, &word, 4);
  }
}

// Tags in memory whose addresses come from AnyAddress, with random IDs, counts and flags.
void PlantTags(std::mt19937& rng, uint8_t* bytes, size_t size)
{
  for (size_t i = 0; i + 16 <= size; i += 16)
  {
    const uint32_t tag[4] = {AnyCount(rng) | (static_cast<uint32_t>(rng()) & 0xFFFF0000), AnyAddress(rng),
                             static_cast<uint32_t>(rng()), static_cast<uint32_t>(rng())};
    std::memcpy(bytes + i, tag, sizeof(tag));
  }
}

TEST_F(DmaHostileInputTest, ScratchpadChannelsStayInsideMemoryOnAnyInput)
{
  for (uint32_t seed = 0; seed < SeedCount(); seed++)
  {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    PlantTags(rng, dmaScratchpad(0), 0x4000);
    PlantTags(rng, eeMemBase, 0x40000);
    FillRandom(rng, vuMemory(0), 0x10000);
    WriteDmaRegister(EeReg::DmacCtrl, 1 | (static_cast<uint32_t>(rng()) & 0xFC));
    WriteDmaRegister(0x1000E030, static_cast<uint32_t>(rng()));
    WriteDmaRegister(0x1000E050, AnyAddress(rng));
    WriteDmaRegister(0x1000E040, rng() % 2 ? (0x10u << (rng() % 20)) - 16 : static_cast<uint32_t>(rng()));
    WriteDmaRegister(0x1000E060, static_cast<uint32_t>(rng()));
    for (uint32_t base : {0x1000D000u, 0x1000D400u})
    {
      WriteDmaRegister(base + 0x10, AnyAddress(rng));
      WriteDmaRegister(base + 0x20, AnyCount(rng));
      WriteDmaRegister(base + 0x30, AnyAddress(rng));
      WriteDmaRegister(base + 0x80, static_cast<uint32_t>(rng()));
      WriteDmaRegister(base, (static_cast<uint32_t>(rng()) & 0xFFFF00FF) | 0x100);
      const int32_t id = base == 0x1000D000 ? kEeEventScratchpadOutDma : kEeEventScratchpadInDma;
      RunEvent(id, eeEventHandlers[id], 400);
    }
    Restart();
  }
}

TEST_F(DmaHostileInputTest, SifChannelsStayInsideMemoryOnAnyInput)
{
  for (uint32_t seed = 0; seed < SeedCount(); seed++)
  {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    PlantTags(rng, eeMemBase, 0x40000);
    // IOP tags: word 0 an address with random end flags, word 1 any count.
    for (uint32_t a = 0; a < 0x10000; a += 16)
    {
      iop->SetWord(a, static_cast<uint32_t>(rng()) & 0xC01FFFF0);
      iop->SetWord(a + 4, rng() % 4 ? AnyCount(rng) : static_cast<uint32_t>(rng()));
      iop->SetWord(a + 8, AnyCount(rng) | (static_cast<uint32_t>(rng()) & 0xFFFF0000));
      iop->SetWord(a + 12, AnyAddress(rng));
    }
    iop->SetHwRegister(0x1F8010A0, static_cast<uint32_t>(rng()));
    iop->SetHwRegister(0x1F8010A4, static_cast<uint32_t>(rng()) & 0x00FF00FF);
    const uint32_t order = static_cast<uint32_t>(rng());
    for (uint32_t step = 0; step < 6; step++)
    {
      switch ((order >> (3 * step)) % 6)
      {
        case 0: StartIop0(static_cast<uint32_t>(rng()) & 0xFFF0); break;
        case 1: StartIop1(); break;
        case 2: sif2IopDmaStart(); break;
        case 3:
        case 4:
        {
          const uint32_t sif = rng() % 3;
          StartEe(sif, (static_cast<uint32_t>(rng()) & 0xFFFF00FF) | 0x100, AnyAddress(rng), AnyCount(rng),
                  rng() % 2 ? static_cast<uint32_t>(rng() % 0x40000) & ~15u : AnyAddress(rng));
          break;
        }
        default:
          for (int i = 0; i < 20; i++)
            sif2ReadWord();
          break;
      }
    }
    RunUntilIdle();
    for (const SifChannelState* s : {&sif0State, &sif1State, &sif2State})
    {
      EXPECT_GE(s->fifo.size, 0);
      EXPECT_LE(s->fifo.size, 132);
    }
    Restart();
  }
}

TEST_F(DmaHostileInputTest, DamagedSifSectionsAreRefusedOrRunSafely)
{
  std::vector<uint8_t> good;
  {
    std::vector<uint32_t> words(37, 0x5A5A5A5A);
    sif0State.fifo.Write(words.data(), 37);
    sif1State.fifo.Write(words.data(), 21);
    memSavingState saving(good);
    ASSERT_TRUE(sifFreezeState(saving));
  }
  for (uint32_t seed = 0; seed < 20 * SeedCount(); seed++)
  {
    std::mt19937 rng(seed);
    std::vector<uint8_t> bad = good;
    for (uint32_t i = 0; i < 1 + rng() % 4; i++)
    {
      // Mostly the positions, counts and flags past the FIFO words.
      const size_t at = rng() % 4 ? 32 + 580 * (rng() % 2) + 0x210 + rng() % 0x34 : rng() % bad.size();
      bad[at] = static_cast<uint8_t>(rng());
    }
    memLoadingState loading(bad);
    if (!sifFreezeState(loading))
      continue;
    sif0State.ee.busy = sif1State.ee.busy = 1;
    StartIop0(0);
    StartIop1();
    RunUntilIdle();
    Restart();
  }
}

} // namespace
