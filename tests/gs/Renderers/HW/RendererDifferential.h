#pragma once

#include "gs/GSStateFixture.h"
#include "gs/Renderers/Vulkan/EntryLayerFixture.h"

#include "vemux/GS/GSPrivilegedRegs.h"
#include "vemux/GS/GS.h"

#include <cstdint>
#include <string>
#include <vector>

// GS register addresses of A+D writes.
constexpr uint8_t kPrim = 0x00, kRgbaq = 0x01, kSt = 0x02, kUv = 0x03, kXyz2 = 0x05, kTex0_1 = 0x06, kClamp1 = 0x08,
                  kFog = 0x0A, kTex1_1 = 0x14, kXyoffset1 = 0x18, kScanmsk = 0x22, kMiptbp1_1 = 0x34, kTexa = 0x3B,
                  kFogcol = 0x3D, kScissor1 = 0x40, kAlpha1 = 0x42, kDimx = 0x44, kDthe = 0x45, kColclamp = 0x46,
                  kTest1 = 0x47, kPabe = 0x49, kFba1 = 0x4A, kFrame1 = 0x4C, kZbuf1 = 0x4E, kBitbltbuf = 0x50,
                  kTrxpos = 0x51, kTrxreg = 0x52, kTrxdir = 0x53;
// PRIM values: the sprite type, texturing and UV coordinates.
constexpr uint32_t kSprite = 6, kTextured = 1 << 4, kUvForm = 1 << 8;
// PRIM's Gouraud shading and blending bits; TEST with the depth test passing always.
constexpr uint64_t kIip = 1 << 3, kAbe = 1 << 6;
constexpr uint64_t kZtestAlways = uint64_t{1} << 16 | uint64_t{1} << 17;
// The displayed frame: 640 x 224 pixels, 10 pages wide.
constexpr uint32_t kWidth = 640, kHeight = 224, kBw = 10;

// Bytes per pixel of a frame format in local memory.
uint32_t BytesPerPixel(uint32_t psm);

// What a GIF stream leaves behind in one renderer: local memory as the host reads it (GPU
// targets written back), the picture of the last field and what each local-to-host transfer
// returned.
struct RendererOutcome
{
  bool ok = false;
  std::string error;
  std::vector<uint8_t> memory;
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint32_t> pixels;
  std::vector<std::vector<uint8_t>> reads;
};

// Display registers that show circuit 1 alone: a frame at block 0, bw pages wide, of format psm
// and `height` lines.
GSPrivilegedRegs DisplayFrameRegs(uint32_t bw, uint32_t psm, uint32_t height);

// A local-to-host transfer the host starts after the GIF stream of field `field`, before that
// field's vsync: the registers are written through the GIF and the whole image read at once.
struct HostRead
{
  size_t field = 0;
  uint64_t bitbltbuf = 0;
  uint64_t trxpos = 0;
  uint64_t trxreg = 0;
};

// A run: the display registers and one GIF stream per field, each followed by its vsync, and
// the host's reads between them.
struct RendererRun
{
  GSPrivilegedRegs regs{};
  std::vector<GifStream> fields;
  std::vector<HostRead> reads;
};

// The GS opened through the entry layer on the processor's Vulkan driver, one renderer after the
// other, for comparing the software renderer (the reference) with the hardware renderer.
class RendererDifferentialTest : public EntryLayerTest
{
protected:
  // The hardware renderer is allowed while the test runs.
  void SetUp() override;

  // Gives the run a new renderer of `type` (and with it a new local memory), feeds the run and
  // reads memory and the snapshot. The GS stays open until the next run or the end of the test:
  // a run whose options differ from the last one's in the renderer alone keeps its device, as a
  // switch of renderers while the GS runs does, since creating a device with the validation layer
  // costs more than most runs.
  RendererOutcome Run(GSRendererType type, const RendererRun& run);
  // The run on the software renderer into `sw` and on the Vulkan hardware renderer into `hw`;
  // fails the test when either cannot run it or their pictures differ in width, and when the
  // validation layer reported errors.
  void RunBoth(const RendererRun& run, RendererOutcome* sw, RendererOutcome* hw);
  // The run on the software renderer and on the Vulkan hardware renderer; fails the test where
  // the two differ by more than `tolerance` per channel of the picture or byte of memory (with
  // `memory_in_c16`, per five-bit channel of each 16-bit word, in steps of eight), or where a
  // host read returns other bytes.
  void ExpectSameOutcome(const RendererRun& run, int tolerance = 0, bool memory_in_c16 = false);

private:
  // A new renderer on the open device when the options allow it, else a GS opened anew.
  bool OpenRenderer(const VemuxConfig::GraphicsOptions& o, Error* error);

  // The open GS's options, and the display registers its renderer reads.
  VemuxConfig::GraphicsOptions m_open_options;
  GSPrivilegedRegs m_regs{};
};
