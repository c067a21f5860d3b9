#include "vemux/GS/Renderers/Common/GSShaderNames.h"

namespace {

struct ConvertNames
{
  const char* macro;
  const char* entry;
};

// Two pairs of shaders share an entry point; their macro tells them apart when compiled.
constexpr ConvertNames kConvertNames[] = {
  {"COPY", "ps_copy"},
  {"DEPTH_COPY", "ps_depth_copy"},
  {"RGB5A1_TO_16_BITS", "ps_convert_rgb5a1_16bits"},
  {"DATM_1", "ps_datm1"},
  {"DATM_0", "ps_datm0"},
  {"DATM_1_RTA_CORRECTION", "ps_datm1_rta_correction"},
  {"DATM_0_RTA_CORRECTION", "ps_datm0_rta_correction"},
  {"COLCLIP_INIT", "ps_colclip_init"},
  {"COLCLIP_RESOLVE", "ps_colclip_resolve"},
  {"RTA_CORRECTION", "ps_rta_correction"},
  {"RTA_DECORRECTION", "ps_rta_decorrection"},
  {"TRANSPARENCY_FILTER", "ps_filter_transparency"},
  {"DEPTH32_TO_16_BITS", "ps_convert_depth32_32bits"},
  {"DEPTH32_TO_32_BITS", "ps_convert_depth32_32bits"},
  {"DEPTH32_TO_RGBA8", "ps_convert_depth32_rgba8"},
  {"DEPTH32_TO_RGB8", "ps_convert_depth32_rgba8"},
  {"DEPTH16_TO_RGB5A1", "ps_convert_depth16_rgb5a1"},
  {"RGBA8_TO_DEPTH32", "ps_convert_rgba8_depth32"},
  {"RGBA8_TO_DEPTH24", "ps_convert_rgba8_depth24"},
  {"RGBA8_TO_DEPTH16", "ps_convert_rgba8_depth16"},
  {"RGB5A1_TO_DEPTH16", "ps_convert_rgb5a1_depth16"},
  {"DEPTH32_TO_DEPTH24", "ps_convert_depth32_depth24"},
  {"DOWNSAMPLE_COPY", "ps_downsample_copy"},
  {"RGBA_TO_8I", "ps_convert_rgba_8i"},
  {"RGB5A1_TO_8I", "ps_convert_rgb5a1_8i"},
  {"CLUT_4", "ps_convert_clut_4"},
  {"CLUT_8", "ps_convert_clut_8"},
  {"YUV", "ps_yuv"},
};
static_assert(std::size(kConvertNames) == static_cast<size_t>(ShaderConvert::Count));

constexpr const char* kDisplayNames[] = {
  "ps_copy",           "ps_filter_scanlines", "ps_filter_diagonal", "ps_filter_triangular",
  "ps_filter_complex", "ps_filter_lottes",    "ps_4x_rgss",         "ps_automagical_supersampling",
};
static_assert(std::size(kDisplayNames) == static_cast<size_t>(DisplayShader::Count));

constexpr const char* kRenderAPINames[] = {"None", "D3D11", "Metal", "D3D12", "Vulkan", "OpenGL"};

struct ConvertKeys
{
  std::array<GSConvertKey, 72> keys{};
  size_t count = 0;
};

constexpr ConvertKeys BuildConvertKeyList()
{
  ConvertKeys list;
  auto& keys = list.keys;
  size_t& n = list.count;
  auto add = [&](int shader, uint8_t mask, uint32_t variant) {
    keys[n++] = GSConvertKey(static_cast<uint32_t>(shader) | uint32_t{mask} << 8 | variant << 16);
  };
  add(1, kGSWriteRGBA, 0);
  add(1, kGSWriteRGBA, 1);
  for (int s = 2; s <= 14; s++)
  {
    if (s != 9)
      add(s, kGSWriteRGBA, 0);
  }
  add(15, kGSWriteRGB, 0);
  add(16, kGSWriteRGBA, 0);
  for (int s = 17; s <= 20; s++)
  {
    for (uint32_t variant = 0; variant < 4; variant++)
      add(s, kGSWriteRGBA, variant);
  }
  add(21, kGSWriteRGBA, 0);
  add(21, kGSWriteRGBA, 1);
  for (int s = 22; s <= 27; s++)
    add(s, kGSWriteRGBA, 0);
  for (uint8_t mask = 0; mask < 16; mask++)
    add(0, mask, 0);
  for (uint8_t mask = 0; mask < 16; mask++)
    add(9, mask, 0);
  return list;
}

constexpr ConvertKeys kConvertKeys = BuildConvertKeyList();
static_assert(kConvertKeys.count == kConvertKeys.keys.size());

} // namespace

const std::array<GSConvertKey, 72> ConvertKeyList = kConvertKeys.keys;

const char* GetShaderConvertName(ShaderConvert shader)
{
  const auto index = static_cast<size_t>(shader);
  return index < std::size(kConvertNames) ? kConvertNames[index].entry : "ShaderConvertUnknownShader";
}

const char* GetShaderConvertMacroName(ShaderConvert shader)
{
  const auto index = static_cast<size_t>(shader);
  return index < std::size(kConvertNames) ? kConvertNames[index].macro : nullptr;
}

const char* GetDisplayShaderName(DisplayShader shader)
{
  const auto index = static_cast<size_t>(shader);
  return index < std::size(kDisplayNames) ? kDisplayNames[index] : "DisplayShaderUnknownShader";
}

const char* GetRenderAPIName(RenderAPI api)
{
  const auto index = static_cast<size_t>(api);
  return index < std::size(kRenderAPINames) ? kRenderAPINames[index] : "Unknown";
}
