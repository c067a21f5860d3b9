#include "vemux/GS/Renderers/Vulkan/GSDeviceVK.h"

#include "vemux/GS/Renderers/Vulkan/GSTextureVK.h"
#include "vemux/Host/Host.h"
#include "vemux/Host/HostServices.h"

#include <optional>

bool GSDeviceVK::OpenDevice(GSVSyncMode vsync_mode, bool allow_present_throttle)
{
  const auto fail = [](std::string_view message) {
    Host::ReportErrorAsync("GS", message);
    return false;
  };

  if (!GSDevice::OpenDevice(vsync_mode, allow_present_throttle))
    return false;
  if (!CreateInstanceAndDevice())
    return false;
  if (!DetermineCapabilities())
    return fail(Host::LookupTranslationAsView("GSDeviceVK", "Your GPU does not support the required Vulkan features."));
  if (!CreateDummyTexture())
    return fail("Failed to create dummy texture");
  m_null_framebuffer = GSTextureVK::CreateEmptyFramebuffer(m_max_framebuffer_width, m_max_framebuffer_height);
  if (m_null_framebuffer == VK_NULL_HANDLE)
    return fail("Failed to create dummy framebuffer");

  std::optional<std::string> tfx = ReadResourceTextFile("shaders/vulkan/tfx.glsl");
  if (!tfx)
    return fail("Failed to read shaders/vulkan/tfx.glsl.");
  m_tfx_source = std::move(*tfx);

  if (!CreatePipelineLayouts())
    return fail("Failed to create pipeline layouts");
  if (!CreateRenderPasses())
    return fail("Failed to create render passes");
  if (!CreateStreamBuffers())
    return false;
  if (!CompileConversionPipelines() || !CompileDisplayPipelines() || !CompileInterlacePipelines() ||
      !CompileMergePipelines() || !CompilePostProcessPipelines() || !InitSpinResources())
    return fail("Failed to compile utility pipelines");
  if (!CreatePersistentDescriptorSets())
    return fail("Failed to create persistent descriptor sets");
  if (!CompileCASPipelines() || !CompileImGuiPipeline())
    return false;

  ResetBindingState();
  return true;
}

void GSDeviceVK::BeginDebugScope(const char* /*name*/)
{
}

void GSDeviceVK::EndDebugScope()
{
}

void GSDeviceVK::AddDebugMarker(const char* /*text*/)
{
}
