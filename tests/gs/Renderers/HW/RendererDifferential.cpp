#include "gs/Renderers/HW/RendererDifferential.h"

#include "common/Error.h"
#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSLocalMemory.h"
#include "vemux/GS/GSPsm.h"
#include "vemux/GS/GSRegisters.h"
#include "vemux/GS/Renderers/Common/GSDevice.h"
#include "vemux/GS/Renderers/Common/GSRenderer.h"
#include "vemux/GS/Renderers/Common/GSVSyncMode.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

uint32_t BytesPerPixel(uint32_t psm)
{
  return psm == GSPsm::C_32 ? 4 : psm == GSPsm::C_24 ? 3 : 2;
}

GSPrivilegedRegs DisplayFrameRegs(uint32_t bw, uint32_t psm, uint32_t height)
{
  GSPrivilegedRegs regs{};
  regs.SMODE1 = uint64_t{4} << 3 | uint64_t{2} << 13;
  regs.DISPLAY1 = 636 | uint64_t{50} << 12 | uint64_t{3} << 23 | uint64_t{2559} << 32 | uint64_t{height - 1} << 44;
  regs.DISPFB1 = uint64_t{bw} << 9 | uint64_t{psm} << 15;
  regs.PMODE = 1 | 1 << 2 | 1 << 5 | 0x80 << 8;
  return regs;
}

void RendererDifferentialTest::SetUp()
{
  EntryLayerTest::SetUp();
  options.extrathreads = 0;
}

bool RendererDifferentialTest::OpenRenderer(const VemuxConfig::GraphicsOptions& o, Error* error)
{
  VemuxConfig::GraphicsOptions device_options = o;
  device_options.Renderer = m_open_options.Renderer;
  if (g_active_gs_device && device_options == m_open_options)
  {
    g_gs_active_options = o;
    m_open_options = o;
    return GSCreateRenderer(o.Renderer, &m_regs, error);
  }
  GSTearDown();
  if (!GSopen(o, o.Renderer, &m_regs, GSVSyncMode::FIFO, false, error))
    return false;
  m_open_options = o;
  return true;
}

RendererOutcome RendererDifferentialTest::Run(GSRendererType type, const RendererRun& run)
{
  RendererOutcome out;
  m_regs = run.regs;
  VemuxConfig::GraphicsOptions o = options;
  o.Renderer = type;
  Error error;
  if (!OpenRenderer(o, &error))
  {
    out.error = error.description;
    return out;
  }
  for (size_t field = 0; field < run.fields.size(); field++)
  {
    const GifStream& s = run.fields[field];
    GSTransferGif(s.data(), s.qwords());
    for (const HostRead& read : run.reads)
    {
      if (read.field != field)
        continue;
      GifStream registers;
      registers.Writes({{kBitbltbuf, read.bitbltbuf}, {kTrxpos, read.trxpos}, {kTrxreg, read.trxreg}, {kTrxdir, 1}});
      GSTransferGif(registers.data(), registers.qwords());
      const GIFRegBITBLTBUF blit{.U64 = read.bitbltbuf};
      const GIFRegTRXREG reg{.U64 = read.trxreg};
      const uint64_t bits = uint64_t{reg.RRW} * reg.RRH * g_gs_format_table[blit.SPSM].trbpp;
      std::vector<uint8_t>& bytes = out.reads.emplace_back(static_cast<size_t>(bits / 8));
      if (!GSReadLocalTransfer(bytes.data(), static_cast<uint32_t>(bytes.size()), read.bitbltbuf, read.trxpos,
                               read.trxreg))
      {
        out.error = "the host read after field " + std::to_string(field) + " was refused";
        return out;
      }
    }
    GSvsync(static_cast<uint32_t>(field & 1), true);
  }
  out.memory.resize(kGSLocalMemorySize);
  out.ok = GSCopyLocalMemoryOut(out.memory.data(), out.memory.size()) &&
           g_active_gs_renderer->RenderSnapshotToMemory(0, 0, false, true, &out.width, &out.height, &out.pixels);
  if (!out.ok)
    out.error = "memory or snapshot could not be read";
  return out;
}

void RendererDifferentialTest::RunBoth(const RendererRun& run, RendererOutcome* sw, RendererOutcome* hw)
{
  *sw = Run(GSRendererType::Software, run);
  ASSERT_TRUE(sw->ok) << sw->error;
  *hw = Run(GSRendererType::Vulkan, run);
  ASSERT_TRUE(hw->ok) << hw->error;
  ASSERT_EQ(sw->width, hw->width);
  EXPECT_EQ(ValidationErrors(), "");
}

void RendererDifferentialTest::ExpectSameOutcome(const RendererRun& run, int tolerance, bool memory_in_c16)
{
  const RendererOutcome sw = Run(GSRendererType::Software, run);
  ASSERT_TRUE(sw.ok) << "software renderer: " << sw.error;
  const RendererOutcome hw = Run(GSRendererType::Vulkan, run);
  ASSERT_TRUE(hw.ok) << "hardware renderer: " << hw.error;

  // The element-wise comparisons (unoptimised, as all test code) run only where the bytes differ.
  size_t memory_differences = 0;
  size_t first = 0;
  if (sw.memory != hw.memory)
  {
    if (memory_in_c16)
    {
      // Each 16-bit word's five-bit channels, one step of which is eight of the picture's.
      for (size_t i = 0; i + 1 < sw.memory.size(); i += 2)
      {
        const int a = sw.memory[i] | sw.memory[i + 1] << 8, b = hw.memory[i] | hw.memory[i + 1] << 8;
        bool same = (a & 0x8000) == (b & 0x8000);
        for (int c = 0; c < 15; c += 5)
          same = same && std::abs(((a >> c) & 31) - ((b >> c) & 31)) <= tolerance / 8;
        if (!same && memory_differences++ == 0)
          first = i;
      }
    }
    else
    {
      for (size_t i = 0; i < sw.memory.size(); i++)
      {
        if (std::abs(sw.memory[i] - hw.memory[i]) > tolerance && memory_differences++ == 0)
          first = i;
      }
    }
  }
  EXPECT_EQ(memory_differences, 0u) << "first differing byte at 0x" << std::hex << first;

  ASSERT_EQ(hw.reads.size(), sw.reads.size());
  for (size_t r = 0; r < sw.reads.size(); r++)
  {
    const std::vector<uint8_t>& a = sw.reads[r];
    const std::vector<uint8_t>& b = hw.reads[r];
    const auto differs = std::mismatch(a.begin(), a.end(), b.begin());
    const size_t at = static_cast<size_t>(differs.first - a.begin());
    EXPECT_TRUE(differs.first == a.end()) << "host read " << r << " differs first at byte 0x" << std::hex << at
                                           << ": " << int{a[at]} << " vs " << int{b[at]} << ", "
                                           << std::count_if(a.begin(), a.end(), [&](const uint8_t& x) {
                                                return x != b[static_cast<size_t>(&x - a.data())];
                                              }) << " bytes differ";
  }

  ASSERT_EQ(hw.width, sw.width);
  ASSERT_EQ(hw.height, sw.height);
  ASSERT_GT(sw.width * sw.height, 0u) << "the reference shows no picture";
  // The picture is compared in its colour channels. The snapshot's alpha is each renderer's own
  // representation of the circuits' alpha: the hardware renderer keeps alpha of at most 0x80
  // doubled in its targets (0x80 is 1.0 to the GS), the software renderer keeps it as it is.
  size_t pixel_differences = 0;
  std::ostringstream shown;
  if (sw.pixels != hw.pixels)
  {
    for (size_t i = 0; i < sw.pixels.size(); i++)
    {
      bool same = true;
      for (int c = 0; c < 24; c += 8)
      {
        const int a = (sw.pixels[i] >> c) & 0xFF, b = (hw.pixels[i] >> c) & 0xFF;
        same = same && std::abs(a - b) <= tolerance;
      }
      if (!same && pixel_differences++ < 4)
        shown << " (" << i % sw.width << ", " << i / sw.width << "): " << std::hex << sw.pixels[i] << " vs "
              << hw.pixels[i] << std::dec;
    }
  }
  EXPECT_EQ(pixel_differences, 0u) << "software vs hardware:" << shown.str();
  EXPECT_EQ(ValidationErrors(), "");
}
