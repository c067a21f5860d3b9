// The sound unit's DMA on IOP channels 4 and 7: guest transfers in both directions that end when
// polled and by their interrupt under both IOP providers, the transfer time, and the CHCR values
// that start nothing.
#include "Spu2TestMachine.h"

#include "common/Logger.h"
#include "common/OutputCapture.h"
#include "vemux/IOP/IopHwRegisters.h"
#include "vemux/IOP/IopMemory.h"
#include "vemux/IOP/IopRegisters.h"
#include "vemux/SPU2/Spu2.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr uint32_t kSource = 0x30000;
constexpr uint32_t kDestination = 0x40000;
// 16 blocks of 16 words.
constexpr uint32_t kBcr = 0x00100010;
constexpr uint32_t kHalfwords = 512;

std::vector<uint16_t> Pattern(uint32_t halfwords)
{
  std::vector<uint16_t> pattern(halfwords);
  for (uint32_t i = 0; i < halfwords; i++)
    pattern[i] = static_cast<uint16_t>(0x9E37 * i + 0x51);
  return pattern;
}

uint32_t ChcrOffset(uint32_t channel)
{
  return channel == 4 ? 0x10C8 : 0x1508;
}

class Spu2DmaTest : public Spu2Test
{
protected:
  // Enables the channel (and both DMA interrupts) and writes its registers through the bus.
  static void Start(uint32_t channel, uint32_t madr, uint32_t bcr, uint32_t chcr)
  {
    iopWriteMem32(0x1F8010F0, 1u << 19);
    iopWriteMem32(0x1F801570, 1u << 3);
    const uint32_t base = 0x1F800000 | (ChcrOffset(channel) - 8);
    iopWriteMem32(base, madr);
    iopWriteMem32(base + 4, bcr);
    iopWriteMem32(base + 8, chcr);
  }
  static bool Busy(uint32_t channel) { return (iopHwRead32(ChcrOffset(channel)) & IopHw::kChcrStart) != 0; }
  static void RunTo(uint64_t cycle)
  {
    iopCpuRegs.cycle = cycle;
    spu2CatchUp();
  }
};

struct GuestCase
{
  uint32_t channel;
  bool byInterrupt;
};

const GuestCase kGuestCases[] = {{4, false}, {4, true}, {7, false}, {7, true}};

// A guest writes a pattern into sound memory and reads it back into other RAM, each transfer waited
// for by polling CHCR or by its DMA interrupt: each ends with CHCR bit 24 clear, the channel's flag
// raised (and taken by the handler), the core ready and its transfer address moved past the data.
TEST_F(Spu2DmaTest, GuestTransfersEndWhenPolledAndByTheirInterrupt)
{
  const std::vector<uint8_t> program = Spu2Program("spu2-dma");
  const std::vector<uint16_t> pattern = Pattern(kHalfwords);
  for (const NamedProvider& provider : BothIopProviders())
    for (const GuestCase& c : kGuestCases)
    {
      SCOPED_TRACE(std::string(provider.name) + " channel " + std::to_string(c.channel) +
                   (c.byInterrupt ? " by interrupt" : " polled"));
      Reset();
      ASSERT_TRUE(iopMemSafeWriteBytes(kSource, pattern.data(), kHalfwords * 2));
      const uint32_t flag = 1u << (c.channel == 4 ? 28 : 24);
      const uint32_t transfer_address = 0x12340;
      for (const uint32_t chcr : {0x01000201u, 0x01000200u})
      {
        SCOPED_TRACE(chcr);
        PlaceGuestDma(
            {c.channel, chcr == 0x01000201 ? kSource : kDestination, kBcr, chcr, transfer_address, c.byInterrupt});
        ASSERT_TRUE(RunIopProgram(program, 0x10000, 200, provider.provider));
        const GuestDmaResult r = ReadGuestDmaResult();
        EXPECT_NE(r.waitLoops, 0xFFFFFFFFu);
        EXPECT_EQ(r.chcr, chcr & ~IopHw::kChcrStart);
        EXPECT_EQ(r.status, 0x80u);
        EXPECT_EQ(r.transferHigh << 16 | r.transferLow, transfer_address + kHalfwords);
        if (c.byInterrupt)
        {
          EXPECT_EQ(r.interrupts, 1u);
          EXPECT_NE(r.istatInHandler & 8, 0u);
          EXPECT_EQ(r.icrInHandler & (flag | 0x80000000u), flag | 0x80000000u);
          EXPECT_EQ(r.icr & flag, 0u);
        }
        else
        {
          EXPECT_EQ(r.interrupts, 0u);
          EXPECT_EQ(r.icr & (flag | 0x80000000u), flag | 0x80000000u);
        }
      }
      EXPECT_EQ(std::memcmp(iopMemBase + kDestination, pattern.data(), kHalfwords * 2), 0);
    }
}

struct TimingCase
{
  const char* name;
  uint32_t bcr;
  uint32_t halfwords;
};

const TimingCase kTimingCases[] = {
    {"empty", 0x00000000, 0},
    {"one block", 0x00010008, 16},
    {"one tick's worth", 0x00010180, 768},
    {"just over a tick", 0x00010181, 770},
    {"many blocks", 0x00400040, 8192},
};

// A transfer takes one IOP cycle per halfword and ends at the first sample tick (every 768 IOP
// cycles) from then; the core is busy until then.
TEST_F(Spu2DmaTest, ATransferEndsAtTheFirstSampleTickAfterItsLength)
{
  for (const uint32_t channel : {4u, 7u})
    for (const TimingCase& c : kTimingCases)
    {
      SCOPED_TRACE(std::string(c.name) + " on channel " + std::to_string(channel));
      Reset();
      const uint64_t origin = spu2LastCycle();
      iopCpuRegs.cycle = origin + 100;
      Start(channel, kSource, c.bcr, channel == 4 ? 0x01000201 : 0x01000200);
      const uint64_t end = origin + (100 + c.halfwords + 767) / 768 * 768;
      const uint32_t status = channel == 4 ? 0x1F900344 : 0x1F900744;
      RunTo(end - 1);
      EXPECT_TRUE(Busy(channel));
      EXPECT_EQ(spu2ReadRegister(status), 0x400u);
      RunTo(end);
      EXPECT_FALSE(Busy(channel));
      EXPECT_EQ(spu2ReadRegister(status), 0x80u);
      EXPECT_EQ(spu2LastCycle(), end);
    }
}

// Only the two exact CHCR values move data: any other logs and the channel stays busy for good.
TEST_F(Spu2DmaTest, OtherChcrValuesLogAndNeverEnd)
{
  for (const uint32_t channel : {4u, 7u})
    for (const uint32_t chcr : {0x01000202u, 0x11000201u, 0x01000001u})
    {
      SCOPED_TRACE(std::to_string(channel) + " " + std::to_string(chcr));
      Reset();
      const auto output = CaptureOutput([&] {
        Logger::SetConsoleSinkLevel(3);
        Start(channel, kSource, 0x00010010, chcr);
        Logger::SetConsoleSinkLevel(0);
      });
      char expected[96];
      std::snprintf(expected, sizeof(expected), "*** DMA %u - SPU unknown *** %x addr = %x size = %x", channel, chcr,
                    kSource, 0x00010010);
      EXPECT_NE(output.out.find(expected), std::string::npos) << output.out;
      RunTo(iopCpuRegs.cycle + 100 * 768);
      EXPECT_TRUE(Busy(channel));
      EXPECT_EQ(spu2ReadRegister(channel == 4 ? 0x1F900344 : 0x1F900744), 0x80u);
    }
}

} // namespace
