// GIF DMA in normal mode: 4 MiB of PACKED and IMAGE packets from EE memory through channel 2
// into PATH3 and the GS thread queue, with the GS thread draining, against memcpy of the same
// bytes. Reports both rates and GIF DMA time / memcpy time as "ratio".
#include "GifDrainingGs.h"

#include "vemux/DMA/DmaChannel.h"
#include "vemux/DMA/DmacRegisters.h"
#include "vemux/DMA/GifDma.h"
#include "vemux/EE/EeHwRegisters.h"
#include "vemux/EE/EeMemory.h"
#include "vemux/EE/EeMemoryBlock.h"
#include "vemux/EE/EeRegisters.h"
#include "vemux/EE/EeScheduler.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kStreamBytes = 4u << 20;
constexpr uint32_t kBlockQuadwords = 0x10000;
constexpr uint32_t kGif = 0x1000A000;

// Alternating IMAGE packets of 255 data quadwords and PACKED packets of 15 registers x 17 loops,
// to fill `bytes`.
void FillStream(uint8_t* out, uint32_t bytes)
{
  uint32_t at = 0;
  bool image = true;
  uint32_t n = 0;
  while (at < bytes)
  {
    const uint32_t data = image ? 255 : 15 * 17;
    const uint32_t tag[4] = {image ? 255u | 0x8000u : 17u | 0x8000u, image ? (2u << 26) : (15u << 28), 0x11111111,
                             0};
    if (at + 16 * (data + 1) > bytes)
    {
      // The rest as one IMAGE packet.
      const uint32_t left = (bytes - at) / 16 - 1;
      const uint32_t last[4] = {left | 0x8000u, 2u << 26, 0, 0};
      std::memcpy(out + at, last, 16);
      at += 16;
      for (; at < bytes; at += 4)
        std::memcpy(out + at, &++n, 4);
      break;
    }
    std::memcpy(out + at, tag, 16);
    at += 16;
    for (uint32_t i = 0; i < 4 * data; i++, at += 4)
      std::memcpy(out + at, &++n, 4);
    image = !image;
  }
}

void RunGifEvents()
{
  while (eeCpuRegs.pendingEvents & (1u << kEeEventGifDma))
  {
    eeCpuRegs.pendingEvents &= ~(1u << kEeEventGifDma);
    gifDmaEvent();
  }
}

double Seconds(std::chrono::steady_clock::duration d)
{
  return std::chrono::duration<double>(d).count();
}

void BM_GifDmaNormal(benchmark::State& state)
{
  uint8_t* memory = static_cast<uint8_t*>(std::calloc(kEeMemorySize, 1));
  eeMemBase = memory;
  FillStream(memory, kStreamBytes);
  std::vector<uint8_t> copy(kStreamBytes);
  DrainingGsThread gs;
  std::memset(eeHwRegs, 0, sizeof(eeHwRegs));
  gifUnit.Reset(false);
  gifResetDma();
  eeHwRegister32(EeReg::DmacCtrl) = 1;

  auto transfer = [] {
    for (uint32_t madr = 0; madr < kStreamBytes; madr += 16 * kBlockQuadwords)
    {
      EeDmaChannelRegs& channel = eeDmaChannel(kGif);
      channel.MADR = madr;
      channel.QWC = 0;
      uint32_t chcr = 0x100;
      dmacRegisterWrite(kGif, chcr);
      RunGifEvents();
    }
    MTGS::WaitGS(false);
  };
  // Once through the path buffer untimed, so that its pages are in place.
  transfer();
  transfer();
  transfer();

  double gif = 0, plain = 0;
  for (auto _ : state)
  {
    auto start = std::chrono::steady_clock::now();
    transfer();
    gif += Seconds(std::chrono::steady_clock::now() - start);

    start = std::chrono::steady_clock::now();
    std::memcpy(copy.data(), memory, kStreamBytes);
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
    plain += Seconds(std::chrono::steady_clock::now() - start);
  }
  const double mib = 4.0 * static_cast<double>(state.iterations());
  state.counters["gif_MiB_per_s"] = mib / gif;
  state.counters["memcpy_MiB_per_s"] = mib / plain;
  state.counters["ratio"] = gif / plain;

  eeMemBase = nullptr;
  std::free(memory);
}

} // namespace

BENCHMARK(BM_GifDmaNormal)->Name("gifDma/normal_4MiB")->Iterations(100)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
