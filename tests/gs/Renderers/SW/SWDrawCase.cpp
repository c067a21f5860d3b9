#include "SWDrawCase.h"

#include "SWSpanReference.h"
#include "vemux/GS/GSPsm.h"
#include "vemux/GS/GSRegisters.h"
#include "vemux/GS/Renderers/SW/GSDrawScanline.h"

#include <cstring>
#include <memory>

namespace VEMUX_ISA {

namespace {

template <typename T>
T Pick(std::mt19937& rng, std::initializer_list<T> values)
{
  return values.begin()[std::uniform_int_distribution<size_t>(0, values.size() - 1)(rng)];
}

} // namespace

float Uniform(std::mt19937& rng, float lo, float hi)
{
  return std::uniform_real_distribution<float>(lo, hi)(rng);
}

SWDrawScanlineFn DrawFunctionOf(uint64_t selector)
{
  SWSetupPrimFn setup = nullptr;
  SWDrawScanlineFn draw = nullptr, edge = nullptr;
  LookupDrawFunctions(selector, setup, draw, edge);
  return draw;
}

SWDrawMemory::SWDrawMemory() : pristine(kGSLocalMemorySize)
{
}

void SWDrawMemory::Randomise(std::mt19937& rng)
{
  for (uint32_t i = 0; i < kGSLocalMemorySize; i += 4)
  {
    const uint32_t v = static_cast<uint32_t>(rng());
    std::memcpy(mem.storage + i, &v, 4);
  }
  std::memcpy(pristine.data(), mem.storage, kGSLocalMemorySize);
}

SWDrawCase MakeDrawCase(SWDrawMemory& memory, uint64_t selector, int shape, std::mt19937& rng)
{
  GSLocalMemory& mem = memory.mem;
  SWDrawCase c{};
  const uint32_t fpsm = SelectorField(selector, 0, 2);
  const bool rfb = SelectorField(selector, 34, 1), zw = SelectorField(selector, 35, 1), notest = SelectorField(selector, 56, 1);

  GIFRegFRAME frame{};
  GIFRegZBUF zbuf{};
  frame.FBP = Pick<uint32_t>(rng, {0, 1, 7, 100, 255, 510, 511});
  frame.FBW = Pick<uint32_t>(rng, {1, 2, 5, 10});
  frame.PSM = fpsm == 1 ? GSPsm::C_24 : GSPsm::C_32;
  // Depth on the frame's own memory at times, where the order of the reads and writes shows.
  zbuf.ZBP = std::bernoulli_distribution(0.2)(rng) ? static_cast<uint32_t>(frame.FBP)
                                                   : Pick<uint32_t>(rng, {0, 3, 64, 300, 511});
  zbuf.PSM = GSPsm::Z_24;
  const GSFrameDepthOffsets* offsets = mem.FrameDepthOffsetTable(frame, zbuf);

  SWDrawConstants& g = c.constants;
  g.sel.key = selector;
  g.vm = mem.storage;
  g.fzbr = offsets->rows;
  g.fzbc = offsets->columns;
  const int32_t aref = Pick<int32_t>(rng, {-1, 0, 64, 128, 200, 255, 256});
  for (int32_t& a : g.aref)
    a = aref;
  const uint16_t fix = static_cast<uint16_t>(std::uniform_int_distribution<int>(0, 255)(rng) << 7);
  for (uint16_t& a : g.afix)
    a = fix;
  g.fm = rfb ? Pick<uint32_t>(rng, {0, 0x00FF0000, 0xFF000000, 0x0F0F0F0F, static_cast<uint32_t>(rng())}) : 0;
  if (fpsm == 1)
    g.fm |= 0xFF000000;
  g.zm = zw ? 0xFF000000 : 0xFFFFFFFF;
  g.frb = rng() & 0x00FF00FF;
  g.fga = rng() & 0x00FF00FF;

  // The primitive's vertices and gradients, as the rasterizer hands them to the setup.
  GSVertexSW vertex[3]{};
  for (GSVertexSW& v : vertex)
  {
    for (float& ch : v.c)
      ch = static_cast<float>(std::uniform_int_distribution<int>(0, 255)(rng) << 7);
    v.t[3] = Uniform(rng, 0.0f, 32640.0f);
    // A sprite's vertex holds its depth there, already limited to the 24-bit format.
    if (SelectorField(selector, 47, 2) == 3)
    {
      const uint32_t z = std::uniform_int_distribution<uint32_t>(0, 0xFFFFFF)(rng);
      std::memcpy(&v.t[3], &z, 4);
    }
  }
  GSVertexSW dscan{};
  dscan.SetDepth(Pick<double>(rng, {0.0, 1.0, -3.5, 1234.25, -70000.0, 1e7}));
  for (float& ch : dscan.c)
    ch = Uniform(rng, -3000.0f, 3000.0f);
  dscan.t[3] = Uniform(rng, -2000.0f, 2000.0f);
  const uint16_t index[3] = {0, 1, 2};
  std::memset(&c.local, 0x5A, sizeof(c.local));
  ReferenceSetupPrim(selector, vertex, index, dscan, c.local);

  // The scan vertex: depths reach past 2^31 at times, colours start a little outside 0..32640.
  c.scan.SetDepth(Pick<double>(rng, {0.0, 5.0, 1000.5, 8388607.0, 16777215.0, 16777300.0, 2147483700.0,
                                     static_cast<double>(rng() & 0xFFFFFF)}));
  for (float& ch : c.scan.c)
    ch = Uniform(rng, -300.0f, 33000.0f);
  c.scan.t[3] = Uniform(rng, 0.0f, 32767.0f);

  c.top = std::uniform_int_distribution<int>(0, 447)(rng);
  switch (notest ? 3 + (shape & 1) * 10 : shape)
  {
    case 0: c.left = 8 * std::uniform_int_distribution<int>(0, 60)(rng) + 7; c.pixels = 1; break;
    case 1: c.left = 8 * std::uniform_int_distribution<int>(0, 60)(rng); c.pixels = 1; break;
    case 2: c.left = 8 * std::uniform_int_distribution<int>(0, 60)(rng) + 3; c.pixels = 8; break;
    case 3: c.left = 32; c.pixels = 16; break;
    case 13:
      c.left = 8 * std::uniform_int_distribution<int>(0, 200)(rng);
      c.pixels = 8 * std::uniform_int_distribution<int>(1, 9)(rng);
      break;
    default:
      c.left = std::uniform_int_distribution<int>(0, 1900)(rng);
      c.pixels = std::uniform_int_distribution<int>(1, 70)(rng);
      break;
  }
  return c;
}

SWDrawChanges DrawAndCapture(SWDrawMemory& memory, const SWDrawCase& c, SWDrawScanlineFn fn)
{
  auto local = std::make_unique<SWScanlineLocals>(c.local);
  local->global = &c.constants;
  fn(c.pixels, c.left, c.top, c.scan, *local);
  SWDrawChanges changes;
  uint8_t* vm = memory.mem.storage;
  for (uint32_t at = 0; at < kGSLocalMemorySize; at += 64)
  {
    if (std::memcmp(vm + at, memory.pristine.data() + at, 64) == 0)
      continue;
    std::memcpy(changes[at].data(), vm + at, 64);
    std::memcpy(vm + at, memory.pristine.data() + at, 64);
  }
  return changes;
}

SWDrawChanges ReferenceCapture(SWDrawMemory& memory, const SWDrawCase& c)
{
  return DrawAndCapture(memory, c, [](int32_t pixels, int32_t left, int32_t top, const GSVertexSW& scan,
                                      SWScanlineLocals& local) {
    ReferenceDrawScanline(pixels, left, top, scan, local, local.global->vm);
  });
}

} // namespace VEMUX_ISA
