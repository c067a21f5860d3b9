#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The conversion shaders of stretches and copies, named after the macro each is compiled with.
enum class ShaderConvert : uint8_t
{
  COPY = 0,
  DEPTH_COPY,
  RGB5A1_TO_16_BITS,
  DATM_1,
  DATM_0,
  DATM_1_RTA_CORRECTION,
  DATM_0_RTA_CORRECTION,
  COLCLIP_INIT,
  COLCLIP_RESOLVE,
  RTA_CORRECTION,
  RTA_DECORRECTION,
  TRANSPARENCY_FILTER,
  DEPTH32_TO_16_BITS,
  DEPTH32_TO_32_BITS,
  DEPTH32_TO_RGBA8,
  DEPTH32_TO_RGB8,
  DEPTH16_TO_RGB5A1,
  RGBA8_TO_DEPTH32,
  RGBA8_TO_DEPTH24,
  RGBA8_TO_DEPTH16,
  RGB5A1_TO_DEPTH16,
  DEPTH32_TO_DEPTH24,
  DOWNSAMPLE_COPY,
  RGBA_TO_8I,
  RGB5A1_TO_8I,
  CLUT_4,
  CLUT_8,
  YUV,
  Count,
};

// The presentation filters, equal to the "TVShader" option value.
enum class DisplayShader : uint8_t
{
  COPY = 0,
  SCANLINE,
  DIAGONAL_FILTER,
  TRIANGULAR_FILTER,
  COMPLEX_FILTER,
  LOTTES_FILTER,
  SUPERSAMPLE_4xRGSS,
  SUPERSAMPLE_AUTO,
  Count,
};

// The rendering interface a device reports.
enum class RenderAPI : uint8_t
{
  None = 0,
  D3D11 = 1,
  Metal = 2,
  D3D12 = 3,
  Vulkan = 4,
  OpenGL = 5,
};

// The write mask of colour writes: bit 0 red, 1 green, 2 blue, 3 alpha.
constexpr uint8_t kGSWriteRGBA = 0xF;
constexpr uint8_t kGSWriteRGB = 0x7;

// Selects a conversion pipeline: bits 0-7 the shader, bits 8-11 the write mask, bit 16 the
// destination is a depth-stencil texture (the shader writes depth), bit 17 a second variant
// (linear sampling, used by batched stretches).
struct GSConvertKey
{
  uint32_t bits = 0;

  constexpr GSConvertKey() = default;
  constexpr explicit GSConvertKey(uint32_t key_bits) : bits(key_bits) {}
  constexpr GSConvertKey(ShaderConvert shader, uint8_t write_mask, bool depth_target = false, bool variant = false)
    : bits(static_cast<uint32_t>(shader) | (uint32_t{write_mask} & 0xFu) << 8 | uint32_t{depth_target} << 16 |
           uint32_t{variant} << 17)
  {
  }

  constexpr ShaderConvert Shader() const { return static_cast<ShaderConvert>(bits & 0xFF); }
  constexpr uint8_t WriteMask() const { return (bits >> 8) & 0xF; }
  constexpr bool DepthTarget() const { return (bits >> 16) & 1; }
  constexpr bool SecondVariant() const { return (bits >> 17) & 1; }
  // Bits 16-17 together: the pipeline variant of the shader.
  constexpr uint32_t Variant() const { return (bits >> 16) & 3; }

  constexpr bool operator==(const GSConvertKey& other) const = default;
};

// The shaders that write depth, whose key takes bit 16 when the destination is depth-stencil.
constexpr bool ShaderConvertWritesDepth(ShaderConvert shader)
{
  return shader == ShaderConvert::DEPTH_COPY || shader == ShaderConvert::DEPTH32_TO_DEPTH24 ||
         (shader >= ShaderConvert::RGBA8_TO_DEPTH32 && shader <= ShaderConvert::RGB5A1_TO_DEPTH16);
}

// The colour-to-depth shaders, which are never sampled linearly.
constexpr bool ShaderConvertIsColorToDepth(ShaderConvert shader)
{
  return shader >= ShaderConvert::RGBA8_TO_DEPTH32 && shader <= ShaderConvert::RGB5A1_TO_DEPTH16;
}

// The fragment entry point of a conversion shader; "ShaderConvertUnknownShader" beyond the table.
const char* GetShaderConvertName(ShaderConvert shader);
// The macro a conversion shader is compiled with; null beyond the table.
const char* GetShaderConvertMacroName(ShaderConvert shader);
// The fragment entry point of a display shader; "DisplayShaderUnknownShader" beyond the table.
const char* GetDisplayShaderName(DisplayShader shader);
// "None", "D3D11", "Metal", "D3D12", "Vulkan", "OpenGL"; "Unknown" for anything else.
const char* GetRenderAPIName(RenderAPI api);

// The conversion keys the back ends build pipelines for, in the order they build them.
extern const std::array<GSConvertKey, 72> ConvertKeyList;
