// The harbour disc booted, with the machine's GS links installed as the GS thread installs them
// when it opens the GS, over a recording device and a renderer showing one 640 x 448 texture; the
// snapshot, video and texture folders in the scratch directory.
#pragma once

#include "LifecycleTestSupport.h"

#include "gs/GSNtscDisplay.h"
#include "gs/Renderers/Common/OneTextureRenderer.h"
#include "gs/Renderers/Common/RecordingDevice.h"

#include "common/Error.h"
#include "vemux/Config/EmuFolders.h"
#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/Renderers/Common/GSRenderer.h"
#include "vemux/GS/Renderers/HW/Replacements/GSTextureReplacements.h"
#include "vemux/VM/VMGsRendererLinks.h"
#include "vemux/VM/VMLifecycle.h"

#include <filesystem>
#include <string>
#include <vector>

class BootedGameGs : public LifecycleTest
{
public:
  void SetUp() override
  {
    LifecycleTest::SetUp();
    VMBootParameters params;
    params.source_path = LifecycleFixture("harbour.iso");
    Error error;
    ASSERT_EQ(VMManager::Boot(params, &error), VMBootResult::Started) << error.description;

    for (const char* leaf : {"snaps", "videos", "textures"})
      std::filesystem::create_directories(dir.path() / leaf);
    m_saved_folders = {EmuFolders::Snapshots, EmuFolders::Videos, EmuFolders::Textures};
    EmuFolders::Snapshots = (dir.path() / "snaps").string();
    EmuFolders::Videos = (dir.path() / "videos").string();
    EmuFolders::Textures = (dir.path() / "textures").string();
    g_gs_active_options = VemuxConfig::GraphicsOptions{};

    vmInstallGsRendererLinks();
    g_active_gs_device = &device;
    SetNtscDisplay(regs);
    renderer = new OneTextureRenderer();
    renderer->regs = &regs;
    g_active_gs_renderer = renderer;
    renderer->texture = device.GetRenderTarget(640, 448, GSTextureFormat::Color, false, false);
  }

  void TearDown() override
  {
    GSRenderer::JoinScreenshotThreads();
    GSTextureReplacements::StopAll();
    delete renderer;
    g_active_gs_renderer = nullptr;
    GSReleaseSnapshotDownloadTexture(&device);
    g_active_gs_device = nullptr;
    vmUninstallGsRendererLinks();
    EmuFolders::Snapshots = m_saved_folders[0];
    EmuFolders::Videos = m_saved_folders[1];
    EmuFolders::Textures = m_saved_folders[2];
    g_gs_active_options = VemuxConfig::GraphicsOptions{};
    LifecycleTest::TearDown();
  }

  // One field composed and presented.
  void Field()
  {
    renderer->RefreshDisplayCircuits();
    renderer->display.CheckSameSource();
    renderer->display.ComputeDisplayOffsets(false);
    renderer->display.ComputeFramebufferOffsets(false, regs.DISPFB1, regs.DISPFB2);
    renderer->OnVSync(0, true, false);
  }

  // Dumps an 8 x 8 PSMCT32 texture at block 0 under its replacement name; its key.
  GSTextureCache::HashCacheKey DumpSmallTexture()
  {
    GSTextureCache::HashCacheKey key;
    key.TEX0_hash = 0x1a2b;
    key.TEX0.TW = 3;
    key.TEX0.TH = 3;
    GIFRegTEX0 tex0{};
    tex0.TBW = 1;
    tex0.TW = 3;
    tex0.TH = 3;
    GSTextureReplacements::DumpTexture(key, tex0, GIFRegTEXA{}, {}, renderer->mem, 0);
    return key;
  }

  static constexpr const char* kSerial = "SCES-54321";
  static constexpr const char* kTitle = "Kestrel Harbour";

  RecordingDevice device;
  GSPrivilegedRegs regs{};
  OneTextureRenderer* renderer = nullptr;

private:
  std::vector<std::string> m_saved_folders;
};
