#include "vemux-gsrunner/BridgeFullFrameOptions.h"

#include <cstdlib>
#include <cstring>

#include "vemux-gsrunner/BridgeEnvironment.h"
#include "vemux-gsrunner/BridgeError.h"
#include "vemux-gsrunner/BridgeHudValues.h"
#include "vemux-gsrunner/GSBridge.h"
#include "vemux/GS/GSFullFrameHooks.h"

namespace {

// The game renders interlaced fields with this OFY on one field and 0x7900 on the other; one
// offset puts every field on the same progressive grid.
constexpr uint16_t kFieldOfyFrom = 0x7908;
constexpr uint16_t kFieldOfyTo = 0x7900;
// Block address of the buffer the game's depth-of-field blur copies through.
constexpr uint32_t kDofScratchBlock = 0x1a40;

// A 0/1 variable: `value` keeps its default when unset; false (error filled) for another text.
bool ReadZeroOne(const char* name, bool* value, const char** text, char* err, uint32_t err_size)
{
  *text = BridgeEnvText(name);
  if (!*text)
    return true;
  const std::optional<bool> parsed = ParseBridgeZeroOne(*text);
  if (!parsed)
  {
    FormatBridgeError(err, err_size, "invalid %s=%s (expected 0 or 1)", name, *text);
    return false;
  }
  *value = *parsed;
  return true;
}

// A variable of the rendering matrix read as a decimal 0..max into a field of the options.
template <typename Field>
bool ReadMatrixDecimal(const char* name, uint32_t max, Field* field, bool* matrix_override, char* err,
                       uint32_t err_size)
{
  const char* text = BridgeEnvText(name);
  if (!text)
    return true;
  const std::optional<int64_t> value = ParseBridgeDecimal(text, 0, max);
  if (!value)
  {
    FormatBridgeError(err, err_size, "invalid %s=%s (expected 0..%u)", name, text, max);
    return false;
  }
  *field = static_cast<Field>(*value);
  *matrix_override = true;
  return true;
}

}  // namespace

bool ApplyFullFrameOptions(VemuxConfig::GraphicsOptions* options, GSBridge& bridge, char* err, uint32_t err_size)
{
  VemuxConfig::GraphicsOptions& o = *options;
  o.upscale_multiplier = 2.0f;
  o.deinterlace_mode = GSInterlaceMode::Off;
  bool matrix_override = false;
  const char* text = nullptr;

  if ((text = BridgeEnvText("ZELT_VEMUX_GS_FULL_SCALE")))
  {
    const std::optional<int64_t> scale = ParseBridgeDecimal(text, 1, 12);
    if (!scale)
    {
      FormatBridgeError(err, err_size, "invalid ZELT_VEMUX_GS_FULL_SCALE=%s (expected 1..12)", text);
      return false;
    }
    o.upscale_multiplier = static_cast<float>(*scale);
    PrintBridgeLine("[vemux-gs-bridge] render mode=full: UpscaleMultiplier=%s%s\n", text,
                    text[0] == '1' ? " [diagnostic override]" : "");
  }

  bool hw_mipmap = o.hw_mipmap;
  if (!ReadZeroOne("ZELT_VEMUX_GS_FULL_HWMIPMAP", &hw_mipmap, &text, err, err_size))
    return false;
  o.hw_mipmap = hw_mipmap;
  if (text)
    PrintBridgeLine("[vemux-gs-bridge] render mode=full: HWMipmap=%s [override]\n", text);

  bool hwaa1 = true;
  if (!ReadZeroOne("ZELT_VEMUX_GS_FULL_HWAA1", &hwaa1, &text, err, err_size))
    return false;
  o.HWAA1 = hwaa1;
  if (text)
    PrintBridgeLine("[vemux-gs-bridge] render mode=full: HWAA1=%s [override]\n", text);

  if (BridgeEnvText("ZELT_VEMUX_GS_INTERLACE"))
  {
    FormatBridgeError(err, err_size,
                      "ZELT_VEMUX_GS_INTERLACE is a field-mode option; full-frame mode never deinterlaces");
    return false;
  }

  bool canonical_ofy = true;
  if (!ReadZeroOne("ZELT_GS_FULL_OFY_CANONICAL", &canonical_ofy, &text, err, err_size))
    return false;
  if (canonical_ofy)
  {
    GSSetFieldOfyCanonical(kFieldOfyFrom, kFieldOfyTo);
  }
  else
  {
    GSSetFieldOfyCanonical(0, 0);
    PrintBridgeLine("[vemux-gs-bridge] render mode=full: field OFY canonicalization OFF [A/B override]\n");
  }

  bool round_u_only = true;
  if (!ReadZeroOne("ZELT_GS_FULL_ROUND_SPRITE_U_ONLY", &round_u_only, &text, err, err_size))
    return false;
  matrix_override |= text != nullptr;
  GSSetRoundSpriteUOnly(round_u_only);

  bool filter_even = true;
  if ((text = BridgeEnvText("ZELT_VEMUX_GS_SPRITE_FILTER")))
  {
    if (std::strcmp(text, "even") != 0 && std::strcmp(text, "ps2") != 0)
    {
      FormatBridgeError(err, err_size, "invalid ZELT_VEMUX_GS_SPRITE_FILTER=%s (expected even or ps2)", text);
      return false;
    }
    filter_even = std::strcmp(text, "even") == 0;
  }
  GSSetSpriteFilter(filter_even ? 1 : 0);
  g_hud_sprite_filter_even = filter_even ? 1 : 0;
  PrintBridgeLine("[vemux-gs-bridge] render mode=full: sprite filter %s\n",
                  filter_even ? "even (texel coverage on point-sampled sprites)" : "ps2 [ZELT_VEMUX_GS_SPRITE_FILTER]");

  bool dof_native = true;
  if (!ReadZeroOne("ZELT_VEMUX_GS_FULL_DOF_NATIVE", &dof_native, &text, err, err_size))
    return false;
  bool dof_log = false;
  if (!ReadZeroOne("ZELT_VEMUX_GS_FULL_DOF_LOG", &dof_log, &text, err, err_size))
    return false;
  bridge.dof_log = dof_log;

  // The blur only needs its native size when the picture is upscaled.
  const bool dof_blur = dof_native && o.upscale_multiplier > 1.0f;
  GSSetDofScratchBlock(dof_blur ? kDofScratchBlock : 0);
  PrintBridgeLine("[vemux-gs-bridge] render mode=full: DoF native-size blur %s%s\n",
                  dof_blur ? "ON (scratch block 0x1a40)" : "off",
                  !dof_native ? " [ZELT_VEMUX_GS_FULL_DOF_NATIVE=0]" : dof_blur ? "" : " (scale 1)");

  uint32_t large_st = o.RewriteLargeST ? 2 : 0;
  if ((text = BridgeEnvText("ZELT_VEMUX_GS_FULL_LARGE_ST")))
  {
    const std::optional<uint32_t> mode = ParseBridgeDigit(text, '0', '2');
    if (!mode)
    {
      FormatBridgeError(err, err_size, "invalid ZELT_VEMUX_GS_FULL_LARGE_ST=%s (expected 0..2)", text);
      return false;
    }
    large_st = *mode;
    matrix_override = true;
  }
  o.RewriteLargeST = large_st != 0;
  GSSetLargeStDrop(large_st == 2);
  PrintBridgeLine("[vemux-gs-bridge] render mode=full: large-ST mode=%u\n", large_st);

  constexpr uint32_t kMaxHalfPixelOffset = 5;
  o.UserHacks_HalfPixelOffset = 2;
  const char* hpo_text = BridgeEnvText("ZELT_VEMUX_GS_FULL_HPO");
  if (hpo_text)
  {
    const std::optional<int64_t> offset = ParseBridgeDecimal(hpo_text, 0, kMaxHalfPixelOffset);
    if (!offset)
    {
      FormatBridgeError(err, err_size, "invalid ZELT_VEMUX_GS_FULL_HPO=%s (expected 0..%u)", hpo_text,
                        kMaxHalfPixelOffset);
      return false;
    }
    o.UserHacks_HalfPixelOffset = static_cast<uint8_t>(*offset);
    matrix_override = true;
  }

  // Without a half-pixel offset the sprites are not rounded either, unless the variable is
  // present at all (an empty value keeps the rounding).
  o.UserHacks_round_sprite_offset = 1;
  if (!std::getenv("ZELT_VEMUX_GS_FULL_ROUND_SPRITE") && hpo_text && std::strcmp(hpo_text, "0") == 0)
    o.UserHacks_round_sprite_offset = 0;
  if ((text = BridgeEnvText("ZELT_VEMUX_GS_FULL_ROUND_SPRITE")))
  {
    const std::optional<uint32_t> offset = ParseBridgeDigit(text, '0', '2');
    if (!offset)
    {
      FormatBridgeError(err, err_size, "invalid ZELT_VEMUX_GS_FULL_ROUND_SPRITE=%s (expected 0..2)", text);
      return false;
    }
    o.UserHacks_round_sprite_offset = static_cast<int8_t>(*offset);
    matrix_override = true;
  }

  uint32_t align_sprite = o.UserHacks_align_sprite_X;
  uint32_t merge_sprite = o.UserHacks_merge_pp_sprite;
  if (!ReadMatrixDecimal("ZELT_VEMUX_GS_FULL_NATIVE_SCALING", 4, &o.UserHacks_native_scaling, &matrix_override, err,
                         err_size) ||
      !ReadMatrixDecimal("ZELT_VEMUX_GS_FULL_ALIGN_SPRITE", 1, &align_sprite, &matrix_override, err, err_size) ||
      !ReadMatrixDecimal("ZELT_VEMUX_GS_FULL_MERGE_SPRITE", 1, &merge_sprite, &matrix_override, err, err_size) ||
      !ReadMatrixDecimal("ZELT_VEMUX_GS_FULL_BILINEAR", 2, &o.UserHacks_BilinearHack, &matrix_override, err,
                         err_size))
    return false;
  o.UserHacks_align_sprite_X = align_sprite;
  o.UserHacks_merge_pp_sprite = merge_sprite;

  PrintBridgeLine("[vemux-gs-bridge] render mode=full: NativeScaling=%u AlignSprite=%u MergeSprite=%u "
                  "BilinearHack=%u\n",
                  o.UserHacks_native_scaling, align_sprite, merge_sprite, o.UserHacks_BilinearHack);
  PrintBridgeLine("[vemux-gs-bridge] render mode=full: UpscaleMultiplier=%g InterlaceMode=Off field OFY "
                  "0x7908->0x7900 HalfPixelOffset=%u RoundSprite=%d%s%s\n",
                  o.upscale_multiplier, o.UserHacks_HalfPixelOffset, o.UserHacks_round_sprite_offset,
                  round_u_only ? " (minified sprites: V on progressive grid)" : " (U and V)",
                  matrix_override ? " [matrix override]" : "");
  return true;
}
