#include "Spu2TestMachine.h"

#include "vemux/IOP/IopMemory.h"
#include "vemux/SPU2/Spu2.h"
#include "vemux/x86/IOP/IopRecompiler.h"

#include "vemux/IOP/IopCpuProvider.h"

namespace {

constexpr uint32_t kTable = 0x20000;
constexpr uint32_t kResults = 0x20100;

} // namespace

void Spu2Test::SetUp()
{
  IopTest::SetUp();
  Reset();
}

void Spu2Test::Reset()
{
  std::string error;
  ASSERT_TRUE(ResetIopTestMachine(false, &error)) << error;
  Iop::SetLinks(&bus);
  spu2Initialize();
}

std::vector<NamedProvider> BothIopProviders()
{
  IopRecompilerProvider.Reserve();
  return {{"interpreter", &IopInterpreterProvider}, {"recompiler", &IopRecompilerProvider}};
}

std::vector<uint8_t> Spu2Program(const char* name)
{
  std::string error;
  std::vector<uint8_t> image = ReadFileBytes(std::string(SPU2_FIXTURES_DIR) + "/" + name + ".bin", &error);
  EXPECT_TRUE(error.empty()) << error;
  return image;
}

void PlaceGuestDma(const GuestDma& dma)
{
  const bool core0 = dma.channel == 4;
  const uint32_t core = core0 ? 0 : 0x400;
  iopWriteMem32(kTable + 0x00, core0 ? 0xBF8010C0 : 0xBF801500);
  iopWriteMem32(kTable + 0x04, dma.madr);
  iopWriteMem32(kTable + 0x08, dma.bcr);
  iopWriteMem32(kTable + 0x0C, dma.chcr);
  iopWriteMem32(kTable + 0x10, core0 ? 0xBF8010F0 : 0xBF801570);
  iopWriteMem32(kTable + 0x14, core0 ? 1u << 19 : 1u << 3);
  iopWriteMem32(kTable + 0x18, core0 ? 0xBF8010F4 : 0xBF801574);
  iopWriteMem32(kTable + 0x1C, 1u << 23 | (core0 ? 1u << 20 : 1u << 16));
  iopWriteMem32(kTable + 0x20, 0xBF9001A8 + core);
  iopWriteMem32(kTable + 0x24, dma.transferAddress >> 16);
  iopWriteMem32(kTable + 0x28, dma.transferAddress & 0xFFFF);
  iopWriteMem32(kTable + 0x2C, 0xBF900344 + core);
  iopWriteMem32(kTable + 0x30, dma.byInterrupt ? 1 : 0);
}

GuestDmaResult ReadGuestDmaResult()
{
  GuestDmaResult r;
  uint32_t* fields[] = {&r.chcr,      &r.icr,    &r.interrupts,   &r.istatInHandler, &r.icrInHandler,
                        &r.waitLoops, &r.status, &r.transferHigh, &r.transferLow};
  for (uint32_t i = 0; i < std::size(fields); i++)
    *fields[i] = iopReadMem32(kResults + 4 * i);
  return r;
}
