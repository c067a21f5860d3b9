#pragma once

#include "gs/Renderers/Vulkan/UITextFont.h"
#include "gs/Renderers/Vulkan/VulkanDeviceFixture.h"

#include "vemux/Config/Config.h"

#include <string>

// The GS entry layer on the processor's Vulkan driver with the validation layer: the entry layer
// makes and opens its own devices from the shipped shaders, with the UI text font for the
// on-screen UI; the GS is closed after each test.
class EntryLayerTest : public VulkanDeviceTest
{
protected:
  EntryLayerTest() { m_create_device = false; }
  void SetUp() override;
  void TearDown() override;

  // The options the GS is opened with.
  VemuxConfig::GraphicsOptions options;

private:
  std::string m_saved_resources;
  std::string m_saved_cache;
  UITextFont m_font;
};
