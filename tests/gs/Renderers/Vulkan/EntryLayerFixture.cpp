#include "gs/Renderers/Vulkan/EntryLayerFixture.h"

#include "TestPaths.h"
#include "gs/GSScratchDirectory.h"

#include "vemux/Config/EmuFolders.h"
#include "vemux/GS/GS.h"
#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/Renderers/Common/GSDevice.h"

namespace
{

// The shader cache files of every GS the test program opens: one folder per process, so devices
// opened one after the other compile each shader once, and parallel test processes never share
// (or race on) the files. Removed when the program ends.
const GSScratchDirectory& ProcessShaderCache()
{
  static const GSScratchDirectory cache;
  return cache;
}

} // namespace

void EntryLayerTest::SetUp()
{
  VulkanDeviceTest::SetUp();
  if (HasFatalFailure())
    return;
  m_device.reset();
  g_active_gs_device = nullptr;
  m_saved_resources = EmuFolders::Resources;
  m_saved_cache = EmuFolders::Cache;
  EmuFolders::Resources = VEMUX_BINARY_DIR "/vemux-gsrunner/resources";
  ASSERT_FALSE(ProcessShaderCache().Path().empty());
  EmuFolders::Cache = ProcessShaderCache().Path().string();
  g_gs_active_options.DisableShaderCache = false;
  options = g_gs_active_options;
  ASSERT_TRUE(m_font.Use());
}

void EntryLayerTest::TearDown()
{
  GSTearDown();
  EmuFolders::Resources = m_saved_resources;
  EmuFolders::Cache = m_saved_cache;
  VulkanDeviceTest::TearDown();
}
