#include "vemux/Config/Config.h"

#include "common/Logger.h"
#include "common/Path.h"
#include "common/SettingsWrapper.h"
#include "vemux/Config/EmuFolders.h"

namespace {

constexpr const char* kSection = "EmuCore/GS";

// A relative dump folder is taken to lie under the data root.
void MakeDumpFolderAbsolute(std::string& folder)
{
  if (!folder.empty() && !Path::HasAbsoluteRoot(folder))
    folder = Path::Join(EmuFolders::DataRoot, folder);
}

// Whether `value` is a multiple of `step`; the only multiple of 0 is 0.
bool IsMultipleOf(int64_t value, int64_t step)
{
  return step == 0 ? value == 0 : value % step == 0;
}

} // namespace

std::optional<bool> OptionalBoolFromTriState(int32_t value)
{
  if (value < 0)
    return std::nullopt;
  return value != 0;
}

const char* const VemuxConfig::GraphicsOptions::AspectRatioNames[] = {
  "Stretch", "Auto 4:3/3:2", "4:3", "16:9", "10:7", nullptr,
};

const char* const VemuxConfig::GraphicsOptions::FMVAspectRatioSwitchNames[] = {
  "Off", "Auto 4:3/3:2", "4:3", "16:9", "10:7", nullptr,
};

const char* VemuxConfig::GraphicsOptions::RendererName(GSRendererType type)
{
  switch (type)
  {
    case GSRendererType::Auto:
      return "Auto";
    case GSRendererType::DX11:
      return "Direct3D 11";
    case GSRendererType::Null:
      return "Null";
    case GSRendererType::OpenGL:
      return "OpenGL";
    case GSRendererType::Software:
      return "Software";
    case GSRendererType::Vulkan:
      return "Vulkan";
    case GSRendererType::DX12:
      return "Direct3D 12";
    case GSRendererType::Metal:
      return "Metal";
  }
  return "";
}

void VemuxConfig::GraphicsOptions::SyncSettings(SettingsWrapper& wrap)
{
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, VsyncEnable);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, DisableMailboxPresentation);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, ExtendedUpscalingMultipliers);
  SETTINGS_SYNC_INT(wrap, kSection, VsyncQueueSize);
  SETTINGS_SYNC_FLOAT(wrap, kSection, FramerateNTSC);
  SETTINGS_SYNC_FLOAT(wrap, kSection, FrameratePAL);

  SyncEnumField(wrap, kSection, "AspectRatio", AspectRatioNames, AspectRatio);
  SyncEnumField(wrap, kSection, "FMVAspectRatioSwitch", FMVAspectRatioSwitchNames, FMVAspectRatioSwitch);

  SETTINGS_SYNC_BIT_INT(wrap, kSection, ScreenshotSize);
  SETTINGS_SYNC_BIT_INT(wrap, kSection, ScreenshotFormat);
  SETTINGS_SYNC_INT(wrap, kSection, ScreenshotQuality);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, OrganizeScreenshotsByGame);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, OrganizeVideoCaptureByGame);

  SETTINGS_SYNC_FLOAT(wrap, kSection, StretchY);
  SETTINGS_SYNC_INT(wrap, kSection, CropLeft);
  SETTINGS_SYNC_INT(wrap, kSection, CropTop);
  SETTINGS_SYNC_INT(wrap, kSection, CropRight);
  SETTINGS_SYNC_INT(wrap, kSection, CropBottom);

  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, pcrtc_antiblur);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, disable_interlace_offset);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, pcrtc_offsets);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, pcrtc_overscan);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, IntegerScaling);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, UseDebugDevice);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, UseBlitSwapChain);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, DisableShaderCache);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, DisableFramebufferFetch);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, DisableVertexShaderExpand);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, SkipDuplicateFrames);

  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, OsdShowSpeed);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, OsdShowFPS);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, OsdShowVPS);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, OsdShowCPU);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, OsdShowGPU);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, OsdShowGPUDebug);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, OsdShowGPUStats);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, OsdShowResolution);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, OsdShowGSStats);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, OsdShowIndicators);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, OsdShowSettings);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, OsdshowPatches);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, OsdShowInputs);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, OsdShowFrameTimes);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, OsdShowVersion);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, OsdShowHardwareInfo);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, OsdShowVideoCapture);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, OsdShowInputRec);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, OsdShowTextureReplacements);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, OsdBoldText);

  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, HWSpinGPUForReadbacks);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, HWSpinCPUForReadbacks);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, paltex);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, autoflush_sw);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, preload_frame_with_gs_data);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, mipmap);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, UserHacks);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, UserHacks_align_sprite_X);
  SETTINGS_SYNC_BIT_INT(wrap, kSection, UserHacks_AutoFlushLevel);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, UserHacks_CPU_FB_Conversion);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, UserHacks_ReadTCOnClose);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, UserHacks_DisableDepthSupport);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, UserHacks_DisablePartialInvalidation);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, UserHacks_Disable_Safe_Features);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, UserHacks_DisableRenderFixes);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, UserHacks_merge_pp_sprite);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, UserHacks_ForceEvenSpritePosition);
  SETTINGS_SYNC_BIT_INT(wrap, kSection, UserHacks_BilinearHack);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, UserHacks_NativePaletteDraw);
  SETTINGS_SYNC_BIT_INT(wrap, kSection, UserHacks_TextureInsideRt);
  SETTINGS_SYNC_BIT_INT(wrap, kSection, UserHacks_Limit24BitDepth);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, UserHacks_EstimateTextureRegion);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, UserHacks_DrawBuffering);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, fxaa);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, ShadeBoost);

  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, DumpGSData);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, SaveRT);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, SaveFrame);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, SaveTexture);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, SaveDepth);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, SaveAlpha);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, SaveInfo);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, SaveTransferImages);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, SaveDrawStats);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, SaveFrameStats);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, SaveHWConfig);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, DumpReplaceableTextures);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, DumpReplaceableMipmaps);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, DumpTexturesWithFMVActive);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, DumpDirectTextures);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, DumpPaletteTextures);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, LoadTextureReplacements);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, LoadTextureReplacementsAsync);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, PrecacheTextureReplacements);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, EnableVideoCapture);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, EnableVideoCaptureParameters);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, VideoCaptureAutoResolution);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, EnableAudioCapture);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, EnableAudioCaptureParameters);

  SETTINGS_SYNC_BIT_INT(wrap, kSection, linear_present_mode);
  SETTINGS_SYNC_BIT_INT(wrap, kSection, deinterlace_mode);
  SETTINGS_SYNC_FLOAT(wrap, kSection, OsdScale);
  SETTINGS_SYNC_FLOAT(wrap, kSection, OsdMargin);
  SETTINGS_SYNC_STRING(wrap, kSection, OsdFontPath);
  SETTINGS_SYNC_BIT_INT(wrap, kSection, OsdMessagesPos);
  SETTINGS_SYNC_BIT_INT(wrap, kSection, OsdPerformancePos);
  SETTINGS_SYNC_BIT_INT(wrap, kSection, Renderer);
  SETTINGS_SYNC_FLOAT(wrap, kSection, upscale_multiplier);

  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, hw_mipmap);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, HWAccurateAlphaTest);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, HWAA1);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, UseDebugBlend);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, HWROV);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, HWROVLogging);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, HWROVBarriersVK);

  SETTINGS_SYNC_BIT_INT(wrap, kSection, accurate_blending_unit);
  SETTINGS_SYNC_BIT_INT(wrap, kSection, filter);
  SETTINGS_SYNC_BIT_INT(wrap, kSection, texture_preloading);
  SETTINGS_SYNC_BIT_INT(wrap, kSection, GSDumpCompression);
  SETTINGS_SYNC_BIT_INT(wrap, kSection, HWDownloadMode);
  SETTINGS_SYNC_BIT_INT(wrap, kSection, CASMode);
  SETTINGS_SYNC_BIT_INT(wrap, kSection, CASSharpness);
  SETTINGS_SYNC_BIT_INT(wrap, kSection, dithering_ps2);
  SETTINGS_SYNC_BIT_INT(wrap, kSection, MaxAnisotropy);
  SETTINGS_SYNC_BIT_INT(wrap, kSection, extrathreads);
  SETTINGS_SYNC_BIT_INT(wrap, kSection, extrathreads_height);
  SETTINGS_SYNC_BIT_INT(wrap, kSection, TVShader);
  SETTINGS_SYNC_BIT_INT(wrap, kSection, UserHacks_SkipDraw_Start);
  SETTINGS_SYNC_BIT_INT(wrap, kSection, UserHacks_SkipDraw_End);
  SETTINGS_SYNC_BIT_INT(wrap, kSection, UserHacks_HalfPixelOffset);
  SETTINGS_SYNC_BIT_INT(wrap, kSection, UserHacks_round_sprite_offset);
  SETTINGS_SYNC_BIT_INT(wrap, kSection, UserHacks_native_scaling);
  SETTINGS_SYNC_BIT_INT(wrap, kSection, UserHacks_TCOffsetX);
  SETTINGS_SYNC_BIT_INT(wrap, kSection, UserHacks_TCOffsetY);
  SETTINGS_SYNC_BIT_INT(wrap, kSection, UserHacks_CPUSpriteRenderBW);
  SETTINGS_SYNC_BIT_INT(wrap, kSection, UserHacks_CPUSpriteRenderLevel);
  SETTINGS_SYNC_BIT_INT(wrap, kSection, UserHacks_CPUCLUTRender);
  SETTINGS_SYNC_BIT_INT(wrap, kSection, UserHacks_GPUTargetCLUTMode);
  SETTINGS_SYNC_BIT_INT(wrap, kSection, TriFilter);
  SETTINGS_SYNC_BIT_INT(wrap, kSection, OverrideTextureBarriers);
  SETTINGS_SYNC_BIT_INT(wrap, kSection, DepthFeedbackMode);
  SETTINGS_SYNC_BIT_INT(wrap, kSection, ShadeBoost_Brightness);
  SETTINGS_SYNC_BIT_INT(wrap, kSection, ShadeBoost_Contrast);
  SETTINGS_SYNC_BIT_INT(wrap, kSection, ShadeBoost_Saturation);
  SETTINGS_SYNC_BIT_INT(wrap, kSection, ShadeBoost_Gamma);
  SETTINGS_SYNC_BIT_INT(wrap, kSection, ExclusiveFullscreenControl);
  SETTINGS_SYNC_BIT_INT(wrap, kSection, png_compression_level);
  SETTINGS_SYNC_BIT_INT(wrap, kSection, SaveDrawStart);
  SETTINGS_SYNC_BIT_INT(wrap, kSection, SaveDrawCount);
  SETTINGS_SYNC_BIT_INT(wrap, kSection, SaveDrawBy);
  SETTINGS_SYNC_BIT_INT(wrap, kSection, SaveFrameStart);
  SETTINGS_SYNC_BIT_INT(wrap, kSection, SaveFrameCount);
  SETTINGS_SYNC_BIT_INT(wrap, kSection, SaveFrameBy);

  SETTINGS_SYNC_STRING(wrap, kSection, CaptureContainer);
  SETTINGS_SYNC_STRING(wrap, kSection, VideoCaptureCodec);
  SETTINGS_SYNC_STRING(wrap, kSection, VideoCaptureFormat);
  SETTINGS_SYNC_STRING(wrap, kSection, VideoCaptureParameters);
  SETTINGS_SYNC_STRING(wrap, kSection, AudioCaptureCodec);
  SETTINGS_SYNC_STRING(wrap, kSection, AudioCaptureParameters);
  SETTINGS_SYNC_BIT_INT(wrap, kSection, VideoCaptureBitrate);
  SETTINGS_SYNC_BIT_INT(wrap, kSection, VideoCaptureWidth);
  SETTINGS_SYNC_BIT_INT(wrap, kSection, VideoCaptureHeight);
  SETTINGS_SYNC_BIT_INT(wrap, kSection, AudioCaptureBitrate);
  SETTINGS_SYNC_STRING(wrap, kSection, Adapter);

  SETTINGS_SYNC_STRING(wrap, kSection, HWDumpDirectory);
  MakeDumpFolderAbsolute(HWDumpDirectory);
  SETTINGS_SYNC_STRING(wrap, kSection, SWDumpDirectory);
  MakeDumpFolderAbsolute(SWDumpDirectory);

  if (DumpGSData && (HWDumpDirectory.empty() || SWDumpDirectory.empty()))
  {
    LogError("Draw dumping is enabled but directory is unconfigured, please set one.");
    DumpGSData = false;
  }
}

bool VemuxConfig::GraphicsOptions::operator==(const GraphicsOptions& other) const
{
  return bitset[0] == other.bitset[0] && bitset[1] == other.bitset[1] && VsyncQueueSize == other.VsyncQueueSize &&
         FramerateNTSC == other.FramerateNTSC && FrameratePAL == other.FrameratePAL &&
         AspectRatio == other.AspectRatio && FMVAspectRatioSwitch == other.FMVAspectRatioSwitch &&
         deinterlace_mode == other.deinterlace_mode && linear_present_mode == other.linear_present_mode &&
         StretchY == other.StretchY && CropLeft == other.CropLeft && CropTop == other.CropTop &&
         CropRight == other.CropRight && CropBottom == other.CropBottom && OsdScale == other.OsdScale &&
         OsdMargin == other.OsdMargin && OsdFontPath == other.OsdFontPath && OsdMessagesPos == other.OsdMessagesPos &&
         OsdPerformancePos == other.OsdPerformancePos && Renderer == other.Renderer &&
         upscale_multiplier == other.upscale_multiplier && accurate_blending_unit == other.accurate_blending_unit &&
         filter == other.filter && texture_preloading == other.texture_preloading &&
         GSDumpCompression == other.GSDumpCompression && HWDownloadMode == other.HWDownloadMode &&
         CASMode == other.CASMode && dithering_ps2 == other.dithering_ps2 && MaxAnisotropy == other.MaxAnisotropy &&
         TVShader == other.TVShader && GetSkipCountFunctionId == other.GetSkipCountFunctionId &&
         BeforeDrawFunctionId == other.BeforeDrawFunctionId && MoveHandlerFunctionId == other.MoveHandlerFunctionId &&
         UserHacks_SkipDraw_Start == other.UserHacks_SkipDraw_Start &&
         UserHacks_SkipDraw_End == other.UserHacks_SkipDraw_End &&
         UserHacks_AutoFlushLevel == other.UserHacks_AutoFlushLevel &&
         UserHacks_HalfPixelOffset == other.UserHacks_HalfPixelOffset &&
         UserHacks_round_sprite_offset == other.UserHacks_round_sprite_offset &&
         UserHacks_native_scaling == other.UserHacks_native_scaling &&
         UserHacks_TCOffsetX == other.UserHacks_TCOffsetX && UserHacks_TCOffsetY == other.UserHacks_TCOffsetY &&
         UserHacks_CPUSpriteRenderBW == other.UserHacks_CPUSpriteRenderBW &&
         UserHacks_CPUSpriteRenderLevel == other.UserHacks_CPUSpriteRenderLevel &&
         UserHacks_CPUCLUTRender == other.UserHacks_CPUCLUTRender &&
         UserHacks_GPUTargetCLUTMode == other.UserHacks_GPUTargetCLUTMode &&
         UserHacks_TextureInsideRt == other.UserHacks_TextureInsideRt &&
         UserHacks_Limit24BitDepth == other.UserHacks_Limit24BitDepth &&
         UserHacks_BilinearHack == other.UserHacks_BilinearHack && TriFilter == other.TriFilter &&
         OverrideTextureBarriers == other.OverrideTextureBarriers && DepthFeedbackMode == other.DepthFeedbackMode &&
         CASSharpness == other.CASSharpness && ShadeBoost_Brightness == other.ShadeBoost_Brightness &&
         ShadeBoost_Contrast == other.ShadeBoost_Contrast && ShadeBoost_Saturation == other.ShadeBoost_Saturation &&
         ShadeBoost_Gamma == other.ShadeBoost_Gamma && png_compression_level == other.png_compression_level &&
         extrathreads == other.extrathreads && extrathreads_height == other.extrathreads_height &&
         SaveDrawStart == other.SaveDrawStart && SaveDrawCount == other.SaveDrawCount &&
         SaveDrawBy == other.SaveDrawBy && SaveFrameStart == other.SaveFrameStart &&
         SaveFrameCount == other.SaveFrameCount && SaveFrameBy == other.SaveFrameBy &&
         ExclusiveFullscreenControl == other.ExclusiveFullscreenControl && ScreenshotSize == other.ScreenshotSize &&
         ScreenshotFormat == other.ScreenshotFormat && ScreenshotQuality == other.ScreenshotQuality &&
         CaptureContainer == other.CaptureContainer && VideoCaptureCodec == other.VideoCaptureCodec &&
         VideoCaptureFormat == other.VideoCaptureFormat && VideoCaptureParameters == other.VideoCaptureParameters &&
         AudioCaptureCodec == other.AudioCaptureCodec && AudioCaptureParameters == other.AudioCaptureParameters &&
         VideoCaptureBitrate == other.VideoCaptureBitrate && VideoCaptureWidth == other.VideoCaptureWidth &&
         VideoCaptureHeight == other.VideoCaptureHeight && AudioCaptureBitrate == other.AudioCaptureBitrate &&
         Adapter == other.Adapter && HWDumpDirectory == other.HWDumpDirectory &&
         SWDumpDirectory == other.SWDumpDirectory;
}

bool VemuxConfig::GraphicsOptions::SameDeviceOptions(const GraphicsOptions& other) const
{
  return Renderer == other.Renderer && Adapter == other.Adapter && UseDebugDevice == other.UseDebugDevice &&
         UseBlitSwapChain == other.UseBlitSwapChain && DisableShaderCache == other.DisableShaderCache &&
         DisableFramebufferFetch == other.DisableFramebufferFetch &&
         DisableVertexShaderExpand == other.DisableVertexShaderExpand &&
         OverrideTextureBarriers == other.OverrideTextureBarriers && DepthFeedbackMode == other.DepthFeedbackMode &&
         HWAA1 == other.HWAA1 && ExclusiveFullscreenControl == other.ExclusiveFullscreenControl;
}

void VemuxConfig::GraphicsOptions::MaskUserHacks()
{
  if (UserHacks)
    return;

  paltex = false;
  preload_frame_with_gs_data = false;
  UserHacks_align_sprite_X = false;
  UserHacks_CPU_FB_Conversion = false;
  UserHacks_ReadTCOnClose = false;
  UserHacks_DisableDepthSupport = false;
  UserHacks_DisablePartialInvalidation = false;
  UserHacks_Disable_Safe_Features = false;
  UserHacks_DisableRenderFixes = false;
  UserHacks_merge_pp_sprite = false;
  UserHacks_ForceEvenSpritePosition = false;
  UserHacks_NativePaletteDraw = false;
  UserHacks_EstimateTextureRegion = false;
  UserHacks_DrawBuffering = false;
  UserHacks_SkipDraw_Start = 0;
  UserHacks_SkipDraw_End = 0;
  UserHacks_AutoFlushLevel = 0;
  UserHacks_HalfPixelOffset = 0;
  UserHacks_round_sprite_offset = 0;
  UserHacks_native_scaling = 0;
  UserHacks_TCOffsetX = 0;
  UserHacks_TCOffsetY = 0;
  UserHacks_CPUSpriteRenderBW = 0;
  UserHacks_CPUSpriteRenderLevel = 0;
  UserHacks_CPUCLUTRender = 0;
  UserHacks_GPUTargetCLUTMode = 0;
  UserHacks_TextureInsideRt = 0;
  UserHacks_Limit24BitDepth = 0;
  UserHacks_BilinearHack = 0;
}

void VemuxConfig::GraphicsOptions::MaskUpscalingHacks()
{
  // Written so that a NaN multiplier counts as no upscaling.
  if (upscale_multiplier > 1.0f)
    return;

  UserHacks_align_sprite_X = false;
  UserHacks_merge_pp_sprite = false;
  UserHacks_ForceEvenSpritePosition = false;
  UserHacks_NativePaletteDraw = false;
  UserHacks_BilinearHack = 0;
  UserHacks_HalfPixelOffset = 0;
  UserHacks_round_sprite_offset = 0;
  UserHacks_native_scaling = 0;
  UserHacks_TCOffsetX = 0;
  UserHacks_TCOffsetY = 0;
}

bool VemuxConfig::GraphicsOptions::IsHardwareRenderer() const
{
  return Renderer != GSRendererType::Null && Renderer != GSRendererType::Software;
}

bool VemuxConfig::GraphicsOptions::IsDumpSelected(int32_t draw, int32_t frame) const
{
  // In 64 bits, so that no difference of two stored numbers overflows.
  const int64_t d = static_cast<int64_t>(draw) - SaveDrawStart;
  if (d < 0 || !DumpGSData)
    return false;
  if (SaveDrawCount >= 0 && d >= SaveDrawCount)
    return false;
  const int64_t f = static_cast<int64_t>(frame) - SaveFrameStart;
  if (!IsMultipleOf(d, SaveDrawBy) || f < 0)
    return false;
  if (SaveFrameCount >= 0 && f >= SaveFrameCount)
    return false;
  return IsMultipleOf(f, SaveFrameBy);
}
