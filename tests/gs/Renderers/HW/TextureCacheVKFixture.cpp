#include "gs/Renderers/HW/TextureCacheVKFixture.h"

void TextureCacheVKTest::SetUp()
{
  VulkanUtilityTest::SetUp();
  if (HasFatalFailure())
    return;
  mem = std::make_unique<GSLocalMemory>();
  cache = std::make_unique<GSTextureCache>(renderer, *mem);
  g_active_texture_cache = cache.get();
}

void TextureCacheVKTest::TearDown()
{
  cache.reset();
  g_active_texture_cache = nullptr;
  VulkanUtilityTest::TearDown();
}
