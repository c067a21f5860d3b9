#pragma once

#include "gs/GSStateFixture.h"
#include "gs/Renderers/Vulkan/VulkanDeviceFixture.h"

#include "vemux/GS/Renderers/Common/GSTexture.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class GSTextureVK;

// A channel in [0, 1] as an 8-bit unsigned normalised value, rounded to nearest.
uint8_t Unorm8(double value);

// A device with everything device open makes before drawing: the fixed objects and every utility
// pipeline, compiled from the resources copied beside the bridge library, with a shader cache in
// a scratch folder.
class VulkanUtilityTest : public VulkanDeviceTest
{
protected:
  void SetUp() override;
  void TearDown() override;

  // A texture filled with `data` (rows packed); render targets unless `usage` says otherwise.
  std::unique_ptr<GSTextureVK> MakeTexture(GSTextureFormat format, int32_t width, int32_t height,
                                           const std::vector<uint8_t>& data,
                                           GSTextureUsage usage = GSTextureUsage::RenderTarget);
  // Submits the work recorded so far and reads the texture back.
  std::vector<uint8_t> Finish(GSTextureVK& texture);

  // Cleared by tests that compile pipelines themselves: only the fixed objects are made.
  bool m_build_pipelines = true;

private:
  std::string m_dir;
  std::string m_saved_cache;
  std::string m_saved_resources;
};

