#pragma once

#include "gs/Renderers/HW/TextureCacheFixture.h"
#include "gs/Renderers/Vulkan/VulkanUtilityFixture.h"

#include <memory>

// A texture cache over the Vulkan device on the processor's driver with the validation layer, the
// active cache for the test.
class TextureCacheVKTest : public VulkanUtilityTest
{
protected:
  void SetUp() override;
  void TearDown() override;

  StubRendererHW renderer;
  std::unique_ptr<GSLocalMemory> mem;
  std::unique_ptr<GSTextureCache> cache;
};
