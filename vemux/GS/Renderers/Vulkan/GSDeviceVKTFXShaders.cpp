#include "vemux/GS/Renderers/Vulkan/GSDeviceVK.h"

#include "vemux/GS/Renderers/Vulkan/VKShaderCache.h"

#include <fmt/format.h>

namespace {

void Define(std::string& text, const char* name, uint32_t value)
{
  text += fmt::format("#define {} {}\n", name, value);
}

} // namespace

void GSDeviceVK::WriteShaderHeader(std::string& text) const
{
  WriteShaderHeader(text, m_features, UseFeedbackLoopLayout());
}

void GSDeviceVK::WriteShaderHeader(std::string& text, const FeatureSupport& features, bool feedback_loop_layout)
{
  text += "#version 460 core\n";
  text += "#extension GL_EXT_samplerless_texture_functions : require\n";
  if (!features.texture_barrier)
    text += "#define DISABLE_TEXTURE_BARRIER 1\n";
  else if (feedback_loop_layout)
    text += "#define HAS_FEEDBACK_LOOP_LAYOUT 1\n";
  if (features.rasterizer_ordered_views)
  {
    text += "#extension GL_ARB_fragment_shader_interlock : require\n";
    text += "#extension GL_ARB_shader_image_load_store : require\n";
  }
}

VkShaderModule GSDeviceVK::CompileUtilityVertexShader(std::string_view source, const char* rename)
{
  std::string text;
  WriteShaderHeader(text);
  text += "#define VERTEX_SHADER 1\n";
  if (rename)
    text += fmt::format("#define {} main\n", rename);
  text += source;
  return g_vulkan_shader_cache->GetVertexShader(text);
}

VkShaderModule GSDeviceVK::CompileUtilityFragmentShader(std::string_view source, const char* rename)
{
  std::string text;
  WriteShaderHeader(text);
  text += "#define FRAGMENT_SHADER 1\n";
  if (rename)
    text += fmt::format("#define {} main\n", rename);
  text += source;
  return g_vulkan_shader_cache->GetFragmentShader(text);
}

std::string GSDeviceVK::TFXVertexMacros(GSHWDrawDesc::VertexShaderKey key, bool provoking_vertex_last)
{
  std::string text;
  Define(text, "VS_TME", key.tme);
  Define(text, "VS_FST", key.fst);
  Define(text, "VS_IIP", key.iip);
  Define(text, "VS_ZELT_SNAP", key.zelt_snap);
  Define(text, "VS_POINT_SIZE", key.point_size);
  Define(text, "VS_EXPAND", key.expand);
  Define(text, "VS_PROVOKING_VERTEX_LAST", provoking_vertex_last ? 1 : 0);
  return text;
}

std::string GSDeviceVK::TFXPixelMacros(const GSHWDrawDesc::PixelShaderKey& ps)
{
  std::string text;
  text.reserve(2048);
  Define(text, "PS_FST", ps.fst);
  Define(text, "PS_WMS", ps.wms);
  Define(text, "PS_WMT", ps.wmt);
  Define(text, "PS_ADJS", ps.adjs);
  Define(text, "PS_ADJT", ps.adjt);
  Define(text, "PS_AEM_FMT", ps.aem_fmt);
  Define(text, "PS_PAL_FMT", ps.pal_fmt);
  Define(text, "PS_DST_FMT", ps.dst_fmt);
  Define(text, "PS_DEPTH_FMT", ps.depth_fmt);
  Define(text, "PS_CHANNEL_FETCH", ps.channel);
  Define(text, "PS_URBAN_CHAOS_HLE", ps.urban_chaos_hle);
  Define(text, "PS_TALES_OF_ABYSS_HLE", ps.tales_of_abyss_hle);
  Define(text, "PS_AEM", ps.aem);
  Define(text, "PS_TFX", ps.tfx);
  Define(text, "PS_TCC", ps.tcc);
  Define(text, "PS_ATST", ps.atst);
  Define(text, "PS_AFAIL", ps.afail);
  Define(text, "PS_FOG", ps.fog);
  Define(text, "PS_BLEND_HW", ps.blend_hw);
  Define(text, "PS_A_MASKED", ps.a_masked);
  Define(text, "PS_FBA", ps.fba);
  Define(text, "PS_LTF", ps.ltf);
  Define(text, "PS_SPRITE_COV", ps.sprite_cov);
  Define(text, "PS_AUTOMATIC_LOD", ps.automatic_lod);
  Define(text, "PS_MANUAL_LOD", ps.manual_lod);
  Define(text, "PS_COLCLIP", ps.colclip);
  Define(text, "PS_DATE", ps.date);
  Define(text, "PS_TCOFFSETHACK", ps.tcoffsethack);
  Define(text, "PS_REGION_RECT", ps.region_rect);
  Define(text, "PS_BLEND_A", ps.blend_a);
  Define(text, "PS_BLEND_B", ps.blend_b);
  Define(text, "PS_BLEND_C", ps.blend_c);
  Define(text, "PS_BLEND_D", ps.blend_d);
  Define(text, "PS_BLEND_MIX", ps.blend_mix);
  Define(text, "PS_ROUND_INV", ps.round_inv);
  Define(text, "PS_FIXED_ONE_A", ps.fixed_one_a);
  Define(text, "PS_IIP", ps.iip);
  Define(text, "PS_SHUFFLE", ps.shuffle);
  Define(text, "PS_SHUFFLE_SAME", ps.shuffle_same);
  Define(text, "PS_PROCESS_BA", ps.process_ba);
  Define(text, "PS_PROCESS_RG", ps.process_rg);
  Define(text, "PS_SHUFFLE_ACROSS", ps.shuffle_across);
  Define(text, "PS_READ16_SRC", ps.real16src);
  Define(text, "PS_WRITE_RG", ps.write_rg);
  Define(text, "PS_FBMASK", ps.fbmask);
  Define(text, "PS_COLCLIP_HW", ps.colclip_hw);
  Define(text, "PS_RTA_CORRECTION", ps.rta_correction);
  Define(text, "PS_RTA_SRC_CORRECTION", ps.rta_source_correction);
  Define(text, "PS_DITHER", ps.dither);
  Define(text, "PS_DITHER_ADJUST", ps.dither_adjust);
  Define(text, "PS_ZCLAMP", ps.zclamp);
  Define(text, "PS_ZFLOOR", ps.zfloor);
  Define(text, "PS_PABE", ps.pabe);
  Define(text, "PS_SCANMSK", ps.scanmsk);
  Define(text, "PS_TEX_IS_FB", ps.tex_is_fb);
  Define(text, "PS_NO_COLOR", ps.no_color);
  Define(text, "PS_NO_COLOR1", ps.no_color1);
  Define(text, "PS_ZTST", ps.ztst);
  Define(text, "PS_AA1", ps.aa1);
  Define(text, "PS_ABE", ps.abe);
  Define(text, "PS_ANISOTROPIC_FILTERING", ps.sw_aniso);
  Define(text, "PS_ROV_COLOR", ps.rov_color);
  Define(text, "PS_ROV_DEPTH", ps.rov_depth);
  return text;
}

VkShaderModule GSDeviceVK::GetTFXVertexShader(GSHWDrawDesc::VertexShaderKey key)
{
  const auto it = m_tfx_vertex_shaders.find(key.Key());
  if (it != m_tfx_vertex_shaders.end())
    return it->second;

  std::string text;
  WriteShaderHeader(text);
  text += "#define VERTEX_SHADER 1\n";
  text += TFXVertexMacros(key, m_features.provoking_vertex_last);
  text += m_tfx_source;
  const VkShaderModule module = g_vulkan_shader_cache->GetVertexShader(text);
  m_tfx_vertex_shaders.emplace(key.Key(), module);
  return module;
}

VkShaderModule GSDeviceVK::GetTFXFragmentShader(const GSHWDrawDesc::PixelShaderKey& key)
{
  const auto it = m_tfx_fragment_shaders.find(key);
  if (it != m_tfx_fragment_shaders.end())
    return it->second;

  std::string text;
  WriteShaderHeader(text);
  text += "#define FRAGMENT_SHADER 1\n";
  text += TFXPixelMacros(key);
  text += m_tfx_source;
  const VkShaderModule module = g_vulkan_shader_cache->GetFragmentShader(text);
  m_tfx_fragment_shaders.emplace(key, module);
  return module;
}
