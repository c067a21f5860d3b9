// MakeGSDump: draws fields on a GS opened through the entry layer (the software renderer on the
// processor's Vulkan driver) and records a GS dump of some of them with the GS's own dump writer,
// the way a GS-dump hotkey starts one; then writes the picture the GS shows after the dump's last
// field.
//
//   MakeGSDump FOLDER COMPRESSION
//
// COMPRESSION is the GS dump compression option (0 none, 1 xz, 2 zstd). Writes FOLDER/scene.gs,
// .gs.xz or .gs.zst and FOLDER/scene.rgba (RGBA8 rows), and prints "Dump: PATH", "Fields: N" (the
// fields in the dump) and "Picture: W x H".
#include "TestPaths.h"
#include "gs/GSStateFixture.h"

#include "common/Error.h"
#include "common/FileSystem.h"
#include "vemux/Config/EmuFolders.h"
#include "vemux/GS/GS.h"
#include "vemux/GS/GSPsm.h"
#include "vemux/GS/Renderers/Common/GSDumpBase.h"
#include "vemux/GS/Renderers/Common/GSRenderer.h"
#include "vemux/GS/Renderers/Common/GSRendererLinks.h"
#include "vemux/GS/Renderers/Common/GSVSyncMode.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kFieldsBefore = 2;
constexpr uint32_t kDumpFrames = 3;
constexpr uint32_t kFieldLimit = 32;

// Circuit 1 shows a 640 x 224 frame at block 0, progressive NTSC.
GSPrivilegedRegs DisplayRegisters()
{
  GSPrivilegedRegs regs{};
  regs.SMODE1 = uint64_t{4} << 3 | uint64_t{2} << 13;
  regs.DISPLAY1 = 636 | uint64_t{50} << 12 | uint64_t{3} << 23 | uint64_t{2559} << 32 | uint64_t{447} << 44;
  regs.DISPFB1 = uint64_t{10} << 9;
  regs.PMODE = 1 | 1 << 2 | 1 << 5 | 0x80 << 8;
  return regs;
}

// Field n: a sprite of its own colour at its own place over the frame.
GifStream FieldScene(uint32_t n)
{
  GifStream s;
  const uint16_t x = static_cast<uint16_t>((40 + 60 * n) * 16);
  s.Writes({{0x4C, Frame(0, 10, GSPsm::C_32)},
            {0x4E, uint64_t{1} << 32},
            {0x40, Scissor(0, 639, 0, 223)},
            {0x18, 0},
            {0x47, uint64_t{1} << 16 | uint64_t{1} << 17},
            {0x00, 6},
            {0x01, 0x80000000u | (n * 40) << 16 | 0x6000 | (200 - n * 20)},
            {0x05, XyzReg(x, 30 * 16, 0)},
            {0x05, XyzReg(static_cast<uint16_t>(x + 50 * 16), 150 * 16, 0)}});
  return s;
}

} // namespace

int main(int argc, char** argv)
{
  if (argc != 3 || argv[2][0] < '0' || argv[2][0] > '2' || argv[2][1] != '\0')
  {
    std::fputs("usage: MakeGSDump FOLDER COMPRESSION\n", stderr);
    return 2;
  }
  const std::string folder = argv[1];
  std::filesystem::create_directories(folder + "/cache");
  EmuFolders::Resources = VEMUX_BINARY_DIR "/vemux-gsrunner/resources";
  EmuFolders::Cache = folder + "/cache";
  EmuFolders::Snapshots = folder;
  // The GS opens without the on-screen UI.
  GSRendererLinks without_ui;
  GSSetRendererLinks(&without_ui);

  VemuxConfig::GraphicsOptions options;
  options.Renderer = GSRendererType::Software;
  options.extrathreads = 0;
  options.GSDumpCompression = static_cast<uint8_t>(argv[2][0] - '0');
  GSPrivilegedRegs regs = DisplayRegisters();
  Error error;
  if (!GSopen(options, GSRendererType::Software, &regs, GSVSyncMode::Off, false, &error))
  {
    std::fprintf(stderr, "the GS does not open: %s\n", error.description.c_str());
    return 1;
  }

  GifStream background;
  AppendUpload(background, 0, 10, GSPsm::C_32, 0, 0, 640, 224, RandomBytes(640 * 224 * 4, 7));
  GSTransferGif(background.data(), background.qwords());
  // The dump starts in the field that takes the screenshot; each later field adds its vsync to
  // it, up to the one that closes it.
  std::string dump_path;
  uint32_t dumped_fields = 0;
  bool started = false, finished = false;
  for (uint32_t n = 0; n < kFieldLimit && !finished; n++)
  {
    if (n == kFieldsBefore)
      GSRequestScreenshot(folder + "/scene.png", kDumpFrames);
    const GifStream scene = FieldScene(n);
    GSTransferGif(scene.data(), scene.qwords());
    GSvsync(1, false);
    const GSDumpBase* dump = g_active_gs_renderer->dump.get();
    if (!started)
    {
      started = dump != nullptr;
      if (started)
        dump_path = dump->GetFileName();
      continue;
    }
    dumped_fields++;
    finished = dump == nullptr;
  }
  GSRenderer::JoinScreenshotThreads();

  uint32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;
  const bool pictured = GSCaptureFrameToMemory(0, 0, false, true, &width, &height, &pixels);
  GSTearDown();
  if (!finished || !pictured ||
      !FileSystem::SaveFileBytes((folder + "/scene.rgba").c_str(), pixels.data(), pixels.size() * 4))
  {
    std::fputs("no dump or no picture\n", stderr);
    return 1;
  }
  std::printf("Dump: %s\nFields: %u\nPicture: %u x %u\n", dump_path.c_str(), dumped_fields, width, height);
  return 0;
}
