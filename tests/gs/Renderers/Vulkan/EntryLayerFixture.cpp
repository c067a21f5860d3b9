#include "gs/Renderers/Vulkan/EntryLayerFixture.h"

#include "TestPaths.h"

#include "vemux/EmuFolders.h"
#include "vemux/GS/GS.h"
#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/Renderers/Common/GSDevice.h"

void EntryLayerTest::SetUp()
{
  VulkanDeviceTest::SetUp();
  if (HasFatalFailure())
    return;
  m_device.reset();
  g_active_gs_device = nullptr;
  m_saved_resources = EmuFolders::Resources;
  EmuFolders::Resources = VEMUX_BINARY_DIR "/vemux-gsrunner/resources";
  g_gs_active_options.DisableShaderCache = true;
  options = g_gs_active_options;
  ASSERT_TRUE(m_font.Use());
}

void EntryLayerTest::TearDown()
{
  GSTearDown();
  EmuFolders::Resources = m_saved_resources;
  VulkanDeviceTest::TearDown();
}
