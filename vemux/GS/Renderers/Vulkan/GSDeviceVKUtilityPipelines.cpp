#include "vemux/GS/Renderers/Vulkan/GSDeviceVK.h"

#include "common/Logger.h"
#include "vemux/GS/Renderers/Vulkan/VKBuilders.h"
#include "vemux/GS/Renderers/Vulkan/VKLoader.h"
#include "vemux/GS/Renderers/Vulkan/VKShaderCache.h"
#include "vemux/Host/HostServices.h"

#include <fmt/format.h>

#include <optional>
#include <string>

namespace {

// Reads a shader file of the resources folder, reporting a missing one.
std::optional<std::string> ReadShaderFile(const char* path)
{
  std::optional<std::string> text = ReadResourceTextFile(path);
  if (!text)
    Host::ReportErrorAsync("GS", fmt::format("Failed to read {}.", path));
  return text;
}

class ModuleGuard
{
public:
  ModuleGuard(VkDevice device, VkShaderModule module) : m_device(device), m_module(module) {}
  ~ModuleGuard()
  {
    if (m_module != VK_NULL_HANDLE)
      vkDestroyShaderModule(m_device, m_module, nullptr);
  }
  ModuleGuard(const ModuleGuard&) = delete;
  ModuleGuard& operator=(const ModuleGuard&) = delete;
  VkShaderModule Get() const { return m_module; }

private:
  VkDevice m_device;
  VkShaderModule m_module;
};

// The colour attachment a conversion shader writes.
VkFormat ConvertOutputFormat(ShaderConvert shader)
{
  switch (shader)
  {
    case ShaderConvert::DEPTH_COPY:
    case ShaderConvert::RGBA8_TO_DEPTH32:
    case ShaderConvert::RGBA8_TO_DEPTH24:
    case ShaderConvert::RGBA8_TO_DEPTH16:
    case ShaderConvert::RGB5A1_TO_DEPTH16:
    case ShaderConvert::DEPTH32_TO_DEPTH24:
      return VK_FORMAT_R32_SFLOAT;
    case ShaderConvert::RGB5A1_TO_16_BITS:
    case ShaderConvert::DEPTH32_TO_16_BITS:
      return VK_FORMAT_R16_UINT;
    case ShaderConvert::DEPTH32_TO_32_BITS:
      return VK_FORMAT_R32_UINT;
    case ShaderConvert::COLCLIP_INIT:
      return VK_FORMAT_R16G16B16A16_UNORM;
    default:
      return VK_FORMAT_R8G8B8A8_UNORM;
  }
}

bool IsDATMShader(ShaderConvert shader)
{
  return shader >= ShaderConvert::DATM_1 && shader <= ShaderConvert::DATM_0_RTA_CORRECTION;
}

bool HasIntegerOutput(ShaderConvert shader)
{
  return shader == ShaderConvert::RGB5A1_TO_16_BITS || shader == ShaderConvert::DEPTH32_TO_16_BITS ||
         shader == ShaderConvert::DEPTH32_TO_32_BITS;
}

bool HasFloat32Input(ShaderConvert shader)
{
  switch (shader)
  {
    case ShaderConvert::DEPTH_COPY:
    case ShaderConvert::DEPTH32_TO_16_BITS:
    case ShaderConvert::DEPTH32_TO_32_BITS:
    case ShaderConvert::DEPTH32_TO_RGBA8:
    case ShaderConvert::DEPTH32_TO_RGB8:
    case ShaderConvert::DEPTH16_TO_RGB5A1:
    case ShaderConvert::DEPTH32_TO_DEPTH24:
      return true;
    default:
      return false;
  }
}

} // namespace

void GSDeviceVK::SetUtilityPipelineState(VKGraphicsPipelineBuilder& gpb, VkShaderModule vertex_shader) const
{
  gpb.Clear();
  if (m_features.provoking_vertex_last)
    gpb.SetProvokingVertexMode(VK_PROVOKING_VERTEX_MODE_LAST_VERTEX_EXT);
  gpb.AddVertexBinding(0, sizeof(UtilityVertex), VK_VERTEX_INPUT_RATE_VERTEX);
  gpb.AddVertexAttribute(0, 0, VK_FORMAT_R32G32B32A32_SFLOAT, 0);
  gpb.AddVertexAttribute(1, 0, VK_FORMAT_R32G32_SFLOAT, 16);
  gpb.SetTopology(VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP);
  gpb.SetLayout(m_utility_pipeline_layout);
  gpb.AddViewportScissorDynamicStates();
  gpb.AddDynamicState(VK_DYNAMIC_STATE_BLEND_CONSTANTS);
  gpb.AddDynamicState(VK_DYNAMIC_STATE_LINE_WIDTH);
  gpb.DisableCulling();
  gpb.SetShaderStage(VK_SHADER_STAGE_VERTEX_BIT, vertex_shader, "main");
}

bool GSDeviceVK::CompileConversionPipelines()
{
  const std::optional<std::string> shader = ReadShaderFile("shaders/vulkan/convert.glsl");
  if (!shader)
    return false;
  const ModuleGuard vs(m_device, CompileUtilityVertexShader(*shader));
  if (vs.Get() == VK_NULL_HANDLE)
    return false;

  VKGraphicsPipelineBuilder gpb;
  SetUtilityPipelineState(gpb, vs.Get());
  gpb.DisableBlending();
  const VkPipelineCache cache = g_vulkan_shader_cache->GetPipelineCache(true);
  const VkFormat depth_format = DepthFormat();

  for (uint32_t i = 0; i < ConvertKeyList.size(); i++)
  {
    const GSConvertKey key = ConvertKeyList[i];
    const ShaderConvert s = key.Shader();
    const bool datm = IsDATMShader(s);
    if (datm)
    {
      if (m_date_setup_render_pass == VK_NULL_HANDLE)
        return false;
      gpb.SetRenderPass(m_date_setup_render_pass, 0);
      gpb.SetDepth(false, false, VK_COMPARE_OP_ALWAYS);
      const VkStencilOpState stencil = {VK_STENCIL_OP_KEEP, VK_STENCIL_OP_REPLACE, VK_STENCIL_OP_KEEP,
                                        VK_COMPARE_OP_ALWAYS, 1, 1, 1};
      gpb.SetStencil(true, stencil, stencil);
    }
    else if (key.DepthTarget())
    {
      gpb.SetRenderPass(GetRenderPass(VK_FORMAT_UNDEFINED, depth_format, VK_ATTACHMENT_LOAD_OP_DONT_CARE,
                                      VK_ATTACHMENT_STORE_OP_DONT_CARE, VK_ATTACHMENT_LOAD_OP_LOAD,
                                      VK_ATTACHMENT_STORE_OP_STORE, VK_ATTACHMENT_LOAD_OP_DONT_CARE,
                                      VK_ATTACHMENT_STORE_OP_DONT_CARE),
                        0);
      gpb.SetDepth(true, true, VK_COMPARE_OP_ALWAYS);
      gpb.DisableStencil();
    }
    else
    {
      gpb.SetRenderPass(GetRenderPassForKey(static_cast<uint32_t>(ConvertOutputFormat(s)) | 0x1820000u), 0);
      gpb.SetDepth(false, false, VK_COMPARE_OP_ALWAYS);
      gpb.DisableStencil();
    }
    gpb.SetColorWriteMask(0, key.WriteMask());

    std::string source;
    source += fmt::format("#define HAS_BILN {}\n", key.SecondVariant() ? 1 : 0);
    source += fmt::format("#define HAS_STENCIL_OUTPUT {}\n", datm ? 1 : 0);
    source += fmt::format("#define HAS_INTEGER_OUTPUT {}\n", HasIntegerOutput(s) ? 1 : 0);
    source += fmt::format("#define HAS_DEPTH_OUTPUT {}\n", key.DepthTarget() ? 1 : 0);
    source += fmt::format("#define HAS_FLOAT32_INPUT {}\n", HasFloat32Input(s) ? 1 : 0);
    source += fmt::format("#define HAS_FLOAT32_OUTPUT {}\n", ConvertOutputFormat(s) == VK_FORMAT_R32_SFLOAT ? 1 : 0);
    // Conversions that share an entry point tell each other apart by their own name.
    source += fmt::format("#define {} 1\n", GetShaderConvertMacroName(s));
    source += *shader;
    const ModuleGuard ps(m_device, CompileUtilityFragmentShader(source, GetShaderConvertName(s)));
    if (ps.Get() == VK_NULL_HANDLE)
      return false;
    gpb.SetShaderStage(VK_SHADER_STAGE_FRAGMENT_BIT, ps.Get(), "main");

    m_convert[i] = gpb.Create(m_device, cache, false);
    if (m_convert[i] == VK_NULL_HANDLE)
      return false;

    if (s == ShaderConvert::COLCLIP_INIT || s == ShaderConvert::COLCLIP_RESOLVE)
    {
      const bool wide = s == ShaderConvert::COLCLIP_INIT;
      auto& pipelines = wide ? m_colclip_setup_pipelines : m_colclip_finish_pipelines;
      for (uint32_t ds = 0; ds < 2; ds++)
      {
        for (uint32_t fbl = 0; fbl < 2; fbl++)
        {
          gpb.SetRenderPass(GetTFXRenderPass(true, ds != 0, wide, 0, fbl != 0, false, VK_ATTACHMENT_LOAD_OP_DONT_CARE,
                                             VK_ATTACHMENT_LOAD_OP_DONT_CARE),
                            0);
          pipelines[ds][fbl] = gpb.Create(m_device, cache, false);
          if (pipelines[ds][fbl] == VK_NULL_HANDLE)
            return false;
        }
      }
    }
  }

  // The primitive-ID image set-up renders into an R32F image, with or without the depth target.
  const VkFormat r32f = VK_FORMAT_R32_SFLOAT;
  m_date_image_setup_render_passes[0][0] = GetRenderPassForKey(0x1B20064u);
  m_date_image_setup_render_passes[0][1] = m_date_image_setup_render_passes[0][0];
  m_date_image_setup_render_passes[1][0] =
    GetRenderPass(r32f, depth_format, VK_ATTACHMENT_LOAD_OP_DONT_CARE, VK_ATTACHMENT_STORE_OP_STORE,
                  VK_ATTACHMENT_LOAD_OP_LOAD, VK_ATTACHMENT_STORE_OP_STORE);
  m_date_image_setup_render_passes[1][1] =
    GetRenderPass(r32f, depth_format, VK_ATTACHMENT_LOAD_OP_DONT_CARE, VK_ATTACHMENT_STORE_OP_STORE,
                  VK_ATTACHMENT_LOAD_OP_CLEAR, VK_ATTACHMENT_STORE_OP_STORE);

  for (uint32_t n = 0; n < 4; n++)
  {
    const std::string entry = fmt::format("ps_primid_image_init_{}", n);
    const ModuleGuard ps(m_device, CompileUtilityFragmentShader(*shader, entry.c_str()));
    if (ps.Get() == VK_NULL_HANDLE)
      return false;
    gpb.SetShaderStage(VK_SHADER_STAGE_FRAGMENT_BIT, ps.Get(), "main");
    gpb.SetLayout(m_utility_pipeline_layout);
    gpb.DisableDepth();
    gpb.DisableStencil();
    gpb.SetBlendAttachment(0, false, VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ZERO, VK_BLEND_OP_ADD, VK_BLEND_FACTOR_ONE,
                           VK_BLEND_FACTOR_ZERO, VK_BLEND_OP_ADD, VK_COLOR_COMPONENT_R_BIT);
    for (uint32_t ds = 0; ds < 2; ds++)
    {
      gpb.SetRenderPass(m_date_image_setup_render_passes[ds][0], 0);
      m_date_image_setup_pipelines[ds][n] = gpb.Create(m_device, cache, false);
      if (m_date_image_setup_pipelines[ds][n] == VK_NULL_HANDLE)
        return false;
    }
  }
  return true;
}

bool GSDeviceVK::CompileDisplayPipelines()
{
  const uint32_t format = m_display_format != VK_FORMAT_UNDEFINED ? (static_cast<uint32_t>(m_display_format) & 0xFF)
                                                                  : static_cast<uint32_t>(VK_FORMAT_R8G8B8A8_UNORM);
  m_display_render_pass = GetRenderPassForKey(format | 0x1800000u);
  if (m_display_render_pass == VK_NULL_HANDLE)
    return false;

  const std::optional<std::string> shader = ReadShaderFile("shaders/vulkan/present.glsl");
  if (!shader)
    return false;
  const ModuleGuard vs(m_device, CompileUtilityVertexShader(*shader));
  if (vs.Get() == VK_NULL_HANDLE)
    return false;

  VKGraphicsPipelineBuilder gpb;
  SetUtilityPipelineState(gpb, vs.Get());
  gpb.DisableBlending();
  gpb.SetDepth(false, false, VK_COMPARE_OP_ALWAYS);
  gpb.DisableStencil();
  gpb.SetRenderPass(m_display_render_pass, 0);
  for (uint32_t i = 0; i < kNumDisplayShaders; i++)
  {
    const ModuleGuard ps(m_device,
                         CompileUtilityFragmentShader(*shader, GetDisplayShaderName(static_cast<DisplayShader>(i))));
    if (ps.Get() == VK_NULL_HANDLE)
      return false;
    gpb.SetShaderStage(VK_SHADER_STAGE_FRAGMENT_BIT, ps.Get(), "main");
    m_present[i] = gpb.Create(m_device, g_vulkan_shader_cache->GetPipelineCache(true), false);
    if (m_present[i] == VK_NULL_HANDLE)
      return false;
  }
  return true;
}

bool GSDeviceVK::CompileNumberedPipelines(const char* path, bool blend, VkPipeline* pipelines, uint32_t count)
{
  const std::optional<std::string> shader = ReadShaderFile(path);
  if (!shader)
    return false;
  const VkRenderPass render_pass = GetRenderPassForKey(0x1800025u);
  if (render_pass == VK_NULL_HANDLE)
    return false;
  const ModuleGuard vs(m_device, CompileUtilityVertexShader(*shader));
  if (vs.Get() == VK_NULL_HANDLE)
    return false;

  VKGraphicsPipelineBuilder gpb;
  SetUtilityPipelineState(gpb, vs.Get());
  gpb.DisableDepth();
  gpb.SetRenderPass(render_pass, 0);
  if (blend)
  {
    // Circuit 1 over what is there, by its alpha; the alpha of the result is circuit 1's.
    gpb.SetBlendAttachment(0, true, VK_BLEND_FACTOR_SRC_ALPHA, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA, VK_BLEND_OP_ADD,
                           VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ZERO, VK_BLEND_OP_ADD,
                           VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT |
                             VK_COLOR_COMPONENT_A_BIT);
  }
  else
  {
    gpb.DisableBlending();
  }
  for (uint32_t i = 0; i < count; i++)
  {
    const std::string entry = fmt::format("ps_main{}", i);
    const ModuleGuard ps(m_device, CompileUtilityFragmentShader(*shader, entry.c_str()));
    if (ps.Get() == VK_NULL_HANDLE)
      return false;
    gpb.SetShaderStage(VK_SHADER_STAGE_FRAGMENT_BIT, ps.Get(), "main");
    pipelines[i] = gpb.Create(m_device, g_vulkan_shader_cache->GetPipelineCache(true), false);
    if (pipelines[i] == VK_NULL_HANDLE)
      return false;
  }
  return true;
}

bool GSDeviceVK::CompileInterlacePipelines()
{
  return CompileNumberedPipelines("shaders/vulkan/interlace.glsl", false, m_interlace.data(), kNumInterlaceShaders);
}

bool GSDeviceVK::CompileMergePipelines()
{
  return CompileNumberedPipelines("shaders/vulkan/merge.glsl", true, m_merge.data(), 2);
}

bool GSDeviceVK::CompilePostProcessPipelines()
{
  const VkRenderPass render_pass = GetRenderPassForKey(0x1800025u);
  if (render_pass == VK_NULL_HANDLE)
    return false;
  VKGraphicsPipelineBuilder gpb;

  {
    const std::optional<std::string> convert = ReadShaderFile("shaders/vulkan/convert.glsl");
    if (!convert)
      return false;
    const std::optional<std::string> fxaa = ReadShaderFile("shaders/common/fxaa.fx");
    if (!fxaa)
      return false;
    const ModuleGuard vs(m_device, CompileUtilityVertexShader(*convert));
    const ModuleGuard ps(m_device, CompileUtilityFragmentShader("#define FXAA_GLSL_VK 1\n" + *fxaa, "ps_main"));
    if (vs.Get() == VK_NULL_HANDLE || ps.Get() == VK_NULL_HANDLE)
      return false;
    SetUtilityPipelineState(gpb, vs.Get());
    gpb.DisableDepth();
    gpb.DisableBlending();
    gpb.SetRenderPass(render_pass, 0);
    gpb.SetShaderStage(VK_SHADER_STAGE_FRAGMENT_BIT, ps.Get(), "main");
    m_fxaa_pipeline = gpb.Create(m_device, g_vulkan_shader_cache->GetPipelineCache(true), false);
    if (m_fxaa_pipeline == VK_NULL_HANDLE)
      return false;
  }

  const std::optional<std::string> shadeboost = ReadShaderFile("shaders/vulkan/shadeboost.glsl");
  if (!shadeboost)
    return false;
  const ModuleGuard vs(m_device, CompileUtilityVertexShader(*shadeboost));
  const ModuleGuard ps(m_device, CompileUtilityFragmentShader(*shadeboost));
  if (vs.Get() == VK_NULL_HANDLE || ps.Get() == VK_NULL_HANDLE)
    return false;
  gpb.SetShaderStage(VK_SHADER_STAGE_VERTEX_BIT, vs.Get(), "main");
  gpb.SetShaderStage(VK_SHADER_STAGE_FRAGMENT_BIT, ps.Get(), "main");
  m_shadeboost_pipeline = gpb.Create(m_device, g_vulkan_shader_cache->GetPipelineCache(true), false);
  return m_shadeboost_pipeline != VK_NULL_HANDLE;
}

bool GSDeviceVK::CompileCASPipelines()
{
  VKDescriptorSetLayoutBuilder dslb;
  dslb.UsePushDescriptors();
  dslb.AddBinding(0, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 1, VK_SHADER_STAGE_COMPUTE_BIT);
  dslb.AddBinding(1, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, 1, VK_SHADER_STAGE_COMPUTE_BIT);
  if ((m_cas_ds_layout = dslb.Create(m_device)) == VK_NULL_HANDLE)
    return false;
  VKPipelineLayoutBuilder plb;
  plb.AddPushConstantRange(VK_SHADER_STAGE_COMPUTE_BIT, 0, sizeof(GSCASConstants));
  plb.AddSetLayout(m_cas_ds_layout);
  if ((m_cas_pipeline_layout = plb.Create(m_device)) == VK_NULL_HANDLE)
    return false;

  std::optional<std::string> cas = ReadResourceTextFile("shaders/vulkan/cas.glsl");
  if (!cas || !ExpandCASIncludes(*cas))
    return false;
  const ModuleGuard cs(m_device, g_vulkan_shader_cache->GetComputeShader("#version 460 core\n" + *cas));
  if (cs.Get() == VK_NULL_HANDLE)
    return false;

  VKComputePipelineBuilder cpb;
  for (uint32_t sharpen_only = 0; sharpen_only < 2; sharpen_only++)
  {
    cpb.SetLayout(m_cas_pipeline_layout);
    cpb.SetShader(cs.Get(), "main");
    cpb.SetSpecializationConstant(0, sharpen_only);
    m_cas_pipelines[sharpen_only] = cpb.Create(m_device, g_vulkan_shader_cache->GetPipelineCache(true));
  }
  if (m_cas_pipelines[0] == VK_NULL_HANDLE || m_cas_pipelines[1] == VK_NULL_HANDLE)
    return false;
  m_features.cas_sharpening = true;
  return true;
}

bool GSDeviceVK::CompileImGuiPipeline()
{
  const std::optional<std::string> shader = ReadResourceTextFile("shaders/vulkan/imgui.glsl");
  if (!shader)
  {
    LogError("VK: Failed to read imgui.glsl");
    return false;
  }
  const ModuleGuard vs(m_device, CompileUtilityVertexShader(*shader, "vs_main"));
  if (vs.Get() == VK_NULL_HANDLE)
  {
    LogError("VK: Failed to compile ImGui vertex shader");
    return false;
  }
  const ModuleGuard ps(m_device, CompileUtilityFragmentShader(*shader, "ps_main"));
  if (ps.Get() == VK_NULL_HANDLE)
  {
    LogError("VK: Failed to compile ImGui pixel shader");
    return false;
  }

  VKGraphicsPipelineBuilder gpb;
  gpb.Clear();
  if (m_features.provoking_vertex_last)
    gpb.SetProvokingVertexMode(VK_PROVOKING_VERTEX_MODE_LAST_VERTEX_EXT);
  gpb.SetLayout(m_utility_pipeline_layout);
  gpb.SetRenderPass(m_display_render_pass, 0);
  gpb.AddVertexBinding(0, 20, VK_VERTEX_INPUT_RATE_VERTEX);
  gpb.AddVertexAttribute(0, 0, VK_FORMAT_R32G32_SFLOAT, 0);
  gpb.AddVertexAttribute(1, 0, VK_FORMAT_R32G32_SFLOAT, 8);
  gpb.AddVertexAttribute(2, 0, VK_FORMAT_R8G8B8A8_UNORM, 16);
  gpb.SetTopology(VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST);
  gpb.SetShaderStage(VK_SHADER_STAGE_VERTEX_BIT, vs.Get(), "main");
  gpb.SetShaderStage(VK_SHADER_STAGE_FRAGMENT_BIT, ps.Get(), "main");
  gpb.DisableCulling();
  gpb.DisableDepth();
  gpb.SetBlendAttachment(0, true, VK_BLEND_FACTOR_SRC_ALPHA, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA, VK_BLEND_OP_ADD,
                         VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ZERO, VK_BLEND_OP_ADD,
                         VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT |
                           VK_COLOR_COMPONENT_A_BIT);
  gpb.AddViewportScissorDynamicStates();
  gpb.AddDynamicState(VK_DYNAMIC_STATE_BLEND_CONSTANTS);
  gpb.AddDynamicState(VK_DYNAMIC_STATE_LINE_WIDTH);
  m_imgui_pipeline = gpb.Create(m_device, g_vulkan_shader_cache->GetPipelineCache(true), false);
  if (m_imgui_pipeline == VK_NULL_HANDLE)
  {
    LogError("VK: Failed to compile ImGui pipeline");
    return false;
  }
  return true;
}
