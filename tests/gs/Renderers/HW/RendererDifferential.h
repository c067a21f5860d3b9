#pragma once

#include "gs/GSStateFixture.h"
#include "gs/Renderers/Vulkan/EntryLayerFixture.h"

#include "vemux/GS/GSPrivilegedRegs.h"
#include "vemux/GS/GS.h"

#include <cstdint>
#include <string>
#include <vector>

// What a GIF stream leaves behind in one renderer: local memory as the host reads it (GPU
// targets written back) and the picture of the last field.
struct RendererOutcome
{
  bool ok = false;
  std::string error;
  std::vector<uint8_t> memory;
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint32_t> pixels;
};

// Display registers that show circuit 1 alone: a frame at block 0, bw pages wide, of format psm
// and `height` lines.
GSPrivilegedRegs DisplayFrameRegs(uint32_t bw, uint32_t psm, uint32_t height);

// A run: the display registers and one GIF stream per field, each followed by its vsync.
struct RendererRun
{
  GSPrivilegedRegs regs{};
  std::vector<GifStream> fields;
};

// The GS opened through the entry layer on the processor's Vulkan driver, one renderer after the
// other, for comparing the software renderer (the reference) with the hardware renderer.
class RendererDifferentialTest : public EntryLayerTest
{
protected:
  // The hardware renderer is allowed while the test runs.
  void SetUp() override;
  void TearDown() override;

  // Opens the GS with `type`, feeds the run, reads memory and the snapshot, and closes the GS.
  RendererOutcome Run(GSRendererType type, const RendererRun& run);
  // The run on the software renderer and on the Vulkan hardware renderer; fails the test where
  // the two differ by more than `tolerance` per channel of the picture or byte of memory (with
  // `memory_in_c16`, per five-bit channel of each 16-bit word, in steps of eight).
  void ExpectSameOutcome(const RendererRun& run, int tolerance = 0, bool memory_in_c16 = false);
};
