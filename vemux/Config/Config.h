#pragma once

#include "vemux/SPU2/AudioStream.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class SettingsInterface;
class SettingsWrapper;

// The renderer of the GS. Values between those named here name nothing.
enum class GSRendererType : int8_t
{
  Auto = -1,
  DX11 = 3,
  Null = 11,
  OpenGL = 12,
  Software = 13,
  Vulkan = 14,
  DX12 = 15,
  Metal = 17,
};

enum class AspectRatioType : uint8_t
{
  Stretch,
  Auto4_3_3_2,
  R4_3,
  R16_9,
  R10_7,
};

enum class FMVAspectRatioSwitchType : uint8_t
{
  Off,
  Auto4_3_3_2,
  R4_3,
  R16_9,
  R10_7,
};

enum class GSInterlaceMode : uint8_t
{
  Automatic,
  Off,
  WeaveTFF,
  WeaveBFF,
  BobTFF,
  BobBFF,
  BlendTFF,
  BlendBFF,
  AdaptiveTFF,
  AdaptiveBFF,
};

// Where an on-screen overlay sits; None hides it.
enum class OsdOverlayPos : uint8_t
{
  None,
  TopLeft,
  TopCenter,
  TopRight,
  CenterLeft,
  Center,
  CenterRight,
  BottomLeft,
  BottomCenter,
  BottomRight,
};

// Empty for a negative value, else whether it is non-zero.
std::optional<bool> OptionalBoolFromTriState(int32_t value);

// An image of the host's SSE control and status register, loaded while recompiled code runs one
// emulated floating-point unit.
struct FPControlWord
{
  union
  {
    uint32_t bitmask;
    __extension__ struct
    {
      uint32_t InvalidOpFlag : 1;
      uint32_t DenormalFlag : 1;
      uint32_t DivideByZeroFlag : 1;
      uint32_t OverflowFlag : 1;
      uint32_t UnderflowFlag : 1;
      uint32_t PrecisionFlag : 1;
      uint32_t DenormalsAreZero : 1;
      uint32_t InvalidOpMask : 1;
      uint32_t DenormalMask : 1;
      uint32_t DivideByZeroMask : 1;
      uint32_t OverflowMask : 1;
      uint32_t UnderflowMask : 1;
      uint32_t PrecisionMask : 1;
      // 0 nearest, 1 toward negative, 2 toward positive, 3 toward zero (chop).
      uint32_t RoundingControl : 2;
      uint32_t FlushToZero : 1;
    };
  };

  constexpr explicit FPControlWord(uint32_t bits = 0) : bitmask(bits) {}
  bool operator==(const FPControlWord& other) const { return bitmask == other.bitmask; }
  bool operator!=(const FPControlWord& other) const { return bitmask != other.bitmask; }
};

// The one record of every emulator setting. Each group is visited by its own routine through a
// SettingsWrapper, so that one routine loads, saves or clears it.
struct VemuxConfig
{
  // Everything the GS, its renderers and devices, the on-screen display, screenshots, video
  // capture and GS dumps are set up with; section "EmuCore/GS".
  struct GraphicsOptions
  {
    // Two 64-bit words of one-bit flags; bit 0 carries none. The words and the named flags are
    // two views of the same bits.
    union
    {
      uint64_t bitset[2] = {0x68302008010ULL, 0x4AC000ULL};
      __extension__ struct
      {
        uint64_t : 1;
        uint64_t VsyncEnable : 1;
        uint64_t DisableMailboxPresentation : 1;
        uint64_t ExtendedUpscalingMultipliers : 1;
        uint64_t pcrtc_antiblur : 1;
        uint64_t disable_interlace_offset : 1;
        uint64_t pcrtc_offsets : 1;
        uint64_t pcrtc_overscan : 1;
        uint64_t IntegerScaling : 1;
        uint64_t UseDebugDevice : 1;
        uint64_t UseDebugBlend : 1;
        uint64_t UseBlitSwapChain : 1;
        uint64_t DisableShaderCache : 1;
        uint64_t DisableFramebufferFetch : 1;
        uint64_t DisableVertexShaderExpand : 1;
        uint64_t SkipDuplicateFrames : 1;
        uint64_t OsdShowSpeed : 1;
        uint64_t OsdShowFPS : 1;
        uint64_t OsdShowVPS : 1;
        uint64_t OsdShowResolution : 1;
        uint64_t OsdShowGSStats : 1;
        uint64_t OsdShowCPU : 1;
        uint64_t OsdShowGPU : 1;
        uint64_t OsdShowGPUDebug : 1;
        uint64_t OsdShowGPUStats : 1;
        uint64_t OsdShowIndicators : 1;
        uint64_t OsdShowFrameTimes : 1;
        uint64_t OsdShowHardwareInfo : 1;
        uint64_t OsdShowVersion : 1;
        uint64_t OsdShowSettings : 1;
        uint64_t OsdshowPatches : 1;
        uint64_t OsdShowInputs : 1;
        uint64_t OsdShowVideoCapture : 1;
        uint64_t OsdShowInputRec : 1;
        uint64_t OsdShowTextureReplacements : 1;
        uint64_t OsdBoldText : 1;
        uint64_t HWSpinGPUForReadbacks : 1;
        uint64_t HWSpinCPUForReadbacks : 1;
        uint64_t paltex : 1;
        uint64_t autoflush_sw : 1;
        uint64_t preload_frame_with_gs_data : 1;
        uint64_t mipmap : 1;
        uint64_t hw_mipmap : 1;
        uint64_t HWAccurateAlphaTest : 1;
        uint64_t HWAA1 : 1;
        uint64_t HWROV : 1;
        uint64_t HWROVLogging : 1;
        uint64_t HWROVBarriersVK : 1;
        uint64_t UserHacks : 1;
        uint64_t UserHacks_align_sprite_X : 1;
        uint64_t UserHacks_CPU_FB_Conversion : 1;
        uint64_t UserHacks_ReadTCOnClose : 1;
        uint64_t UserHacks_DisableDepthSupport : 1;
        uint64_t UserHacks_DisablePartialInvalidation : 1;
        uint64_t UserHacks_Disable_Safe_Features : 1;
        uint64_t UserHacks_DisableRenderFixes : 1;
        uint64_t UserHacks_merge_pp_sprite : 1;
        uint64_t UserHacks_ForceEvenSpritePosition : 1;
        uint64_t UserHacks_NativePaletteDraw : 1;
        uint64_t UserHacks_EstimateTextureRegion : 1;
        uint64_t UserHacks_DrawBuffering : 1;
        // Set only by the bridge's per-game profile; never stored.
        uint64_t RewriteLargeST : 1;
        uint64_t fxaa : 1;
        uint64_t ShadeBoost : 1;
        uint64_t DumpGSData : 1;
        uint64_t SaveRT : 1;
        uint64_t SaveFrame : 1;
        uint64_t SaveTexture : 1;
        uint64_t SaveDepth : 1;
        uint64_t SaveAlpha : 1;
        uint64_t SaveInfo : 1;
        uint64_t SaveTransferImages : 1;
        uint64_t SaveDrawStats : 1;
        uint64_t SaveFrameStats : 1;
        uint64_t SaveHWConfig : 1;
        uint64_t DumpReplaceableTextures : 1;
        uint64_t DumpReplaceableMipmaps : 1;
        uint64_t DumpTexturesWithFMVActive : 1;
        uint64_t DumpDirectTextures : 1;
        uint64_t DumpPaletteTextures : 1;
        uint64_t LoadTextureReplacements : 1;
        uint64_t LoadTextureReplacementsAsync : 1;
        uint64_t PrecacheTextureReplacements : 1;
        uint64_t EnableVideoCapture : 1;
        uint64_t EnableVideoCaptureParameters : 1;
        uint64_t VideoCaptureAutoResolution : 1;
        uint64_t EnableAudioCapture : 1;
        uint64_t EnableAudioCaptureParameters : 1;
        uint64_t OrganizeScreenshotsByGame : 1;
        uint64_t OrganizeVideoCaptureByGame : 1;
      };
    };

    int32_t VsyncQueueSize = 2;
    float FramerateNTSC = 59.94f;
    float FrameratePAL = 50.0f;
    AspectRatioType AspectRatio = AspectRatioType::Auto4_3_3_2;
    FMVAspectRatioSwitchType FMVAspectRatioSwitch = FMVAspectRatioSwitchType::Off;
    GSInterlaceMode deinterlace_mode = GSInterlaceMode::Automatic;
    uint8_t linear_present_mode = 1;
    float StretchY = 100.0f;
    int32_t CropLeft = 0;
    int32_t CropTop = 0;
    int32_t CropRight = 0;
    int32_t CropBottom = 0;
    float OsdScale = 100.0f;
    float OsdMargin = 10.0f;
    std::string OsdFontPath;
    OsdOverlayPos OsdMessagesPos = OsdOverlayPos::TopLeft;
    OsdOverlayPos OsdPerformancePos = OsdOverlayPos::TopRight;
    GSRendererType Renderer = GSRendererType::Auto;
    float upscale_multiplier = 1.0f;
    uint8_t accurate_blending_unit = 1;
    uint8_t filter = 2;
    uint8_t texture_preloading = 2;
    uint8_t GSDumpCompression = 2;
    uint8_t HWDownloadMode = 0;
    uint8_t CASMode = 0;
    uint8_t dithering_ps2 = 2;
    uint8_t MaxAnisotropy = 0;
    uint8_t TVShader = 0;
    // Per-game hook numbers from the game database; a number beyond the renderer's hook tables
    // (0xFFFF included) means no hook. Never stored.
    uint16_t GetSkipCountFunctionId = 0xFFFF;
    uint16_t BeforeDrawFunctionId = 0xFFFF;
    uint16_t MoveHandlerFunctionId = 0xFFFF;
    int32_t UserHacks_SkipDraw_Start = 0;
    int32_t UserHacks_SkipDraw_End = 0;
    uint8_t UserHacks_AutoFlushLevel = 0;
    uint8_t UserHacks_HalfPixelOffset = 0;
    int8_t UserHacks_round_sprite_offset = 0;
    uint8_t UserHacks_native_scaling = 0;
    int32_t UserHacks_TCOffsetX = 0;
    int32_t UserHacks_TCOffsetY = 0;
    uint8_t UserHacks_CPUSpriteRenderBW = 0;
    uint8_t UserHacks_CPUSpriteRenderLevel = 0;
    uint8_t UserHacks_CPUCLUTRender = 0;
    uint8_t UserHacks_GPUTargetCLUTMode = 0;
    uint8_t UserHacks_TextureInsideRt = 0;
    uint8_t UserHacks_Limit24BitDepth = 0;
    uint8_t UserHacks_BilinearHack = 0;
    int8_t TriFilter = -1;
    int8_t OverrideTextureBarriers = -1;
    uint8_t DepthFeedbackMode = 1;
    uint8_t CASSharpness = 50;
    uint8_t ShadeBoost_Brightness = 50;
    uint8_t ShadeBoost_Contrast = 50;
    uint8_t ShadeBoost_Saturation = 50;
    uint8_t ShadeBoost_Gamma = 50;
    uint8_t png_compression_level = 1;
    uint16_t extrathreads = 2;
    uint16_t extrathreads_height = 4;
    int32_t SaveDrawStart = 0;
    int32_t SaveDrawCount = 5000;
    int32_t SaveDrawBy = 1;
    // A negative count means no limit.
    int32_t SaveFrameStart = 0;
    int32_t SaveFrameCount = -1;
    int32_t SaveFrameBy = 1;
    int8_t ExclusiveFullscreenControl = -1;
    uint8_t ScreenshotSize = 0;
    uint8_t ScreenshotFormat = 0;
    int32_t ScreenshotQuality = 90;
    std::string CaptureContainer = "mp4";
    std::string VideoCaptureCodec;
    std::string VideoCaptureFormat;
    std::string VideoCaptureParameters;
    std::string AudioCaptureCodec;
    std::string AudioCaptureParameters;
    int32_t VideoCaptureBitrate = 6000;
    int32_t VideoCaptureWidth = 640;
    int32_t VideoCaptureHeight = 480;
    int32_t AudioCaptureBitrate = 192;
    std::string Adapter;
    std::string HWDumpDirectory;
    std::string SWDumpDirectory;

    // Visits every key. Relative dump folders become absolute under the data root whatever the
    // direction, and draw dumping is switched off without both folders.
    void SyncSettings(SettingsWrapper& wrap);

    // Every member, all flags included; floats compare as numbers.
    bool operator==(const GraphicsOptions& other) const;
    bool operator!=(const GraphicsOptions& other) const { return !(*this == other); }
    // False when the change needs a new device or renderer.
    bool SameDeviceOptions(const GraphicsOptions& other) const;

    // With UserHacks off, resets every user fix to off.
    void MaskUserHacks();
    // Unless upscaling, resets the fixes that only matter when upscaling.
    void MaskUpscalingHacks();

    // Null and Software are not hardware renderers; Auto counts as one.
    bool IsHardwareRenderer() const;
    // Whether the draw is one of those selected for dumping.
    bool IsDumpSelected(int32_t draw, int32_t frame) const;

    // The renderer's display name; empty for a value that names no renderer.
    static const char* RendererName(GSRendererType type);

    // The stored names of AspectRatioType and FMVAspectRatioSwitchType, each ending with null.
    static const char* const AspectRatioNames[];
    static const char* const FMVAspectRatioSwitchNames[];
  };

  // Which recompilers run and how they clamp floating-point results; section
  // "EmuCore/CPU/Recompiler".
  struct RecompilerOptions
  {
    union
    {
      uint32_t bitset = 0x1111Fu;
      __extension__ struct
      {
        uint32_t EnableEE : 1;
        uint32_t EnableIOP : 1;
        uint32_t EnableVU0 : 1;
        uint32_t EnableVU1 : 1;
        uint32_t vu0Overflow : 1;
        uint32_t vu0ExtraOverflow : 1;
        uint32_t vu0SignOverflow : 1;
        uint32_t vu0Underflow : 1;
        uint32_t vu1Overflow : 1;
        uint32_t vu1ExtraOverflow : 1;
        uint32_t vu1SignOverflow : 1;
        uint32_t vu1Underflow : 1;
        uint32_t fpuOverflow : 1;
        uint32_t fpuExtraOverflow : 1;
        uint32_t fpuFullMode : 1;
        uint32_t EnableEECache : 1;
        uint32_t EnableFastmem : 1;
        uint32_t PauseOnTLBMiss : 1;
      };
    };

    void SyncSettings(SettingsWrapper& wrap);
    // 0 none, 1 normal, 2 extra with preserved sign, 3 full.
    uint32_t FPUClampMode() const;
    // 0 none, 1 normal, 2 extra, 3 extra with preserved sign.
    uint32_t VU0ClampMode() const;
    bool operator==(const RecompilerOptions& other) const { return bitset == other.bitset; }
    bool operator!=(const RecompilerOptions& other) const { return !(*this == other); }
  };

  struct ProcessorOptions
  {
    union
    {
      uint32_t bitset = 0;
      __extension__ struct
      {
        uint32_t ExtraMemory : 1;
      };
    };
    RecompilerOptions Recompiler;
    FPControlWord FPUFPCR{0xFFC0};
    FPControlWord FPUDivFPCR{0x9FC0};
    FPControlWord VU0FPCR{0xFFC0};
    FPControlWord VU1FPCR{0xFFC0};

    // Visits "<prefix>.DenormalsAreZero" (both zero bits, loaded from the one key) and
    // "<prefix>.Roundmode"; the word's other bits are never stored.
    static void SyncFPControlWord(SettingsWrapper& wrap, const char* section, FPControlWord& word, const char* prefix);

    // The recompiler word and the four control words; ExtraMemory does not count.
    bool operator==(const ProcessorOptions& other) const;
    bool operator!=(const ProcessorOptions& other) const { return !(*this == other); }
    // Whether another set of recompilers runs.
    bool RecompilerChoiceDiffers(const ProcessorOptions& other) const;
  };

  // Section "EmuCore/Speedhacks".
  struct SpeedTweakOptions
  {
    // The speed hacks the game database sets by name.
    enum class SpeedHack : uint32_t
    {
      MvuFlag,
      InstantVU1,
      MTVU,
      EECycleRate,
    };

    union
    {
      uint32_t bitset = 0x2Eu;
      __extension__ struct
      {
        uint32_t fastCDVD : 1;
        uint32_t IntcStat : 1;
        uint32_t WaitLoop : 1;
        uint32_t vuFlagHack : 1;
        // Runs VU1 on its own thread.
        uint32_t vuThread : 1;
        uint32_t vu1Instant : 1;
      };
    };
    // -3 to 3: EE speed 50 %, 60 %, 75 %, 100 %, 130 %, 180 %, 300 %.
    int8_t EECycleRate = 0;
    // 0 normal to 3 maximum underclock.
    uint8_t EECycleSkip = 0;

    // Both cycle values are clamped into their ranges whatever the direction.
    void SyncSettings(SettingsWrapper& wrap);
    bool operator==(const SpeedTweakOptions& other) const;
    bool operator!=(const SpeedTweakOptions& other) const { return !(*this == other); }

    // "mvuFlag", "instantVU1", "mtvu", "eeCycleRate"; empty for any other value.
    static const char* SpeedHackName(SpeedHack hack);
    // Exact, case-sensitive match.
    static std::optional<SpeedHack> SpeedHackFromName(std::string_view name);
    // The three switches take value != 0, the cycle rate the value clamped to -3..3.
    void Set(SpeedHack hack, int32_t value);
  };

  // One bit per game fix; section "EmuCore/Gamefixes".
  struct GameFixFlags
  {
    static constexpr uint32_t kFixCount = 18;

    union
    {
      uint32_t bitset = 0;
      __extension__ struct
      {
        uint32_t FpuMul : 1;
        uint32_t GoemonTlb : 1;
        uint32_t SoftwareRendererFMV : 1;
        uint32_t SkipMPEG : 1;
        uint32_t OPHFlag : 1;
        uint32_t EETiming : 1;
        uint32_t InstantDMA : 1;
        uint32_t DMABusy : 1;
        uint32_t GIFFIFO : 1;
        uint32_t VIFFIFO : 1;
        uint32_t VIF1Stall : 1;
        uint32_t VuAddSub : 1;
        uint32_t Ibit : 1;
        uint32_t VUSync : 1;
        uint32_t VUOverflow : 1;
        uint32_t XGKick : 1;
        uint32_t BlitInternalFPS : 1;
        uint32_t FullVU0Sync : 1;
      };
    };

    void SyncSettings(SettingsWrapper& wrap);
    // The fix's name (its key without "Hack", except "XGKick"); empty beyond the last fix.
    static const char* FixName(uint32_t fix);
    // Fixes beyond the last are ignored.
    void Set(uint32_t fix, bool enabled);
    bool operator==(const GameFixFlags& other) const { return bitset == other.bitset; }
    bool operator!=(const GameFixFlags& other) const { return !(*this == other); }
  };

  // Which trace channels log; section "EmuCore/TraceLog".
  struct TraceLogFlags
  {
    struct EEFlags
    {
      union
      {
        uint32_t bitset = 0;
        __extension__ struct
        {
          uint32_t bios : 1;
          uint32_t memory : 1;
          uint32_t giftag : 1;
          uint32_t vifcode : 1;
          uint32_t mskpath3 : 1;
          uint32_t r5900 : 1;
          uint32_t cop0 : 1;
          uint32_t cop1 : 1;
          uint32_t cop2 : 1;
          uint32_t cache : 1;
          uint32_t knownhw : 1;
          uint32_t unknownhw : 1;
          uint32_t dmahw : 1;
          uint32_t ipu : 1;
          uint32_t dmac : 1;
          uint32_t counters : 1;
          uint32_t spr : 1;
          uint32_t vif : 1;
          uint32_t gif : 1;
        };
      };
    };
    struct IOPFlags
    {
      union
      {
        uint32_t bitset = 0;
        __extension__ struct
        {
          uint32_t bios : 1;
          uint32_t memcards : 1;
          uint32_t pad : 1;
          uint32_t r3000a : 1;
          uint32_t cop2 : 1;
          uint32_t memory : 1;
          uint32_t knownhw : 1;
          uint32_t unknownhw : 1;
          uint32_t dmahw : 1;
          uint32_t dmac : 1;
          uint32_t counters : 1;
          uint32_t cdvd : 1;
          uint32_t mdec : 1;
        };
      };
    };
    struct MiscFlags
    {
      union
      {
        uint32_t bitset = 0;
        __extension__ struct
        {
          uint32_t sif : 1;
        };
      };
    };

    bool Enabled = false;
    EEFlags EE;
    IOPFlags IOP;
    MiscFlags MISC;

    void SyncSettings(SettingsWrapper& wrap);
    // Sets every trace channel's enabled flag to its bit; Enabled itself is no channel's.
    void ApplyToChannels() const;
  };

  // Section "SPU2/Debug" for the debug switches, "SPU2/Output" for the rest.
  struct SPU2Options
  {
    enum class SPU2SyncMode : uint8_t
    {
      Disabled,
      TimeStretch,
    };

    // The debug switches count only while Global_Enable is on; loading clears them otherwise.
    union
    {
      uint32_t bitset = 0;
      __extension__ struct
      {
        uint32_t Global_Enable : 1;
        uint32_t Show_Messages : 1;
        uint32_t Show_Messages_Key_On_Off : 1;
        uint32_t Show_Messages_Voice_Off : 1;
        uint32_t Show_Messages_DMA_Transfer : 1;
        uint32_t Show_Messages_AutoDMA : 1;
        uint32_t Show_Messages_CacheStats : 1;
        uint32_t Log_Register_Access : 1;
        uint32_t Log_DMA_Transfers : 1;
        uint32_t Log_WAVE_Output : 1;
        uint32_t Dump_Info : 1;
        uint32_t Dump_Memory : 1;
        uint32_t Dump_Regs : 1;
      };
    };
    uint32_t StandardVolume = 100;
    uint32_t FastForwardVolume = 100;
    bool OutputMuted = false;
    // Stored by name; a name outside the table leaves the value as it is.
    AudioBackend Backend = AudioBackend::Cubeb;
    SPU2SyncMode SyncMode = SPU2SyncMode::TimeStretch;
    AudioOutputParameters StreamParameters;
    std::string DriverName;
    std::string DeviceName;

    void SyncSettings(SettingsWrapper& wrap);

    // "Disabled" or "TimeStretch"; empty for any other value.
    static const char* SyncModeName(SPU2SyncMode mode);
    // Exact, case-sensitive match.
    static std::optional<SPU2SyncMode> SyncModeFromName(std::string_view name);
    // The translated label of a mode; empty for any other value.
    static const char* SyncModeDisplayName(SPU2SyncMode mode);
  };

  // The network adapter and the hard-disk image.
  struct NetworkAdapterOptions
  {
    // Most significant part first.
    using IPv4Address = std::array<uint8_t, 4>;

    enum class NetApi : int32_t
    {
      Unset,
      PCAP_Bridged,
      PCAP_Switched,
      TAP,
      Sockets,
    };

    enum class DnsMode : int32_t
    {
      Manual,
      Auto,
      Internal,
    };

    // A host name the adapter answers itself.
    struct HostEntry
    {
      std::string Url;
      std::string Desc;
      IPv4Address Address{};
      bool Enabled = false;

      bool operator==(const HostEntry& other) const = default;
    };

    bool EthEnable = false;
    NetApi EthApi = NetApi::Unset;
    std::string EthDevice;
    bool EthLogDHCP = false;
    bool EthLogDNS = false;
    bool InterceptDHCP = false;
    IPv4Address PS2IP{};
    IPv4Address Mask{};
    IPv4Address Gateway{};
    IPv4Address DNS1{};
    IPv4Address DNS2{};
    bool AutoMask = true;
    bool AutoGateway = true;
    DnsMode ModeDNS1 = DnsMode::Auto;
    DnsMode ModeDNS2 = DnsMode::Auto;
    std::vector<HostEntry> EthHosts;
    bool HddEnable = false;
    std::string HddFile = "DEV9hdd.raw";

    // Addresses are stored as dotted texts; a malformed one loads as 0.0.0.0 with an error line.
    // The hosts live in sections "DEV9/Eth/Hosts/Host0" ... with their count in "DEV9/Eth/Hosts";
    // loading reads no further than the sections present.
    void SyncSettings(SettingsWrapper& wrap);

    // Every member, the host lists element by element.
    bool operator==(const NetworkAdapterOptions& other) const = default;

    // The stored names of NetApi and DnsMode, each ending with null.
    static const char* const NetApiNames[];
    static const char* const DnsModeNames[];
  };

  // Section "Achievements".
  struct AchievementServiceOptions
  {
    union
    {
      uint32_t bitset = 0x1FE0u;
      __extension__ struct
      {
        uint32_t Enabled : 1;
        uint32_t ChallengeMode : 1;
        uint32_t EncoreMode : 1;
        uint32_t SpectatorMode : 1;
        uint32_t UnofficialTestMode : 1;
        uint32_t Notifications : 1;
        uint32_t LeaderboardNotifications : 1;
        uint32_t SoundEffects : 1;
        uint32_t InfoSound : 1;
        uint32_t UnlockSound : 1;
        uint32_t LBSubmitSound : 1;
        uint32_t Overlays : 1;
        uint32_t LBOverlays : 1;
      };
    };
    // Seconds, 3 to 30; loading clamps them.
    uint32_t NotificationsDuration = 5;
    uint32_t LeaderboardsDuration = 10;
    // Screen anchors: 0 top left, 1 top centre, 2 top right, 3 centre left, 4 centre, 5 centre
    // right, 6 bottom left, 7 bottom centre, 8 bottom right.
    uint8_t OverlayPosition = 8;
    uint8_t NotificationPosition = 1;
    std::string InfoSoundName;
    std::string UnlockSoundName;
    std::string LBSubmitSoundName;

    void SyncSettings(SettingsWrapper& wrap);
    // The flags, durations and positions; the sound names do not count.
    bool operator!=(const AchievementServiceOptions& other) const;
  };

  // How the debugger finds and imports symbols; section "Debugger/Analysis".
  struct DebugAnalysisOptions
  {
    enum class AnalysisCondition : int32_t
    {
      Always,
      IfDebuggerIsOpen,
      Never,
    };

    enum class FunctionScanSource : int32_t
    {
      ScanFromELF,
      ScanFromMemory,
      Skip,
    };

    struct SymbolSource
    {
      std::string Name;
      bool ClearDuringAnalysis = false;
    };

    struct ExtraSymbolFile
    {
      std::string Path;
      std::string BaseAddress;
      std::string Condition;
    };

    AnalysisCondition RunCondition = AnalysisCondition::IfDebuggerIsOpen;
    bool GenerateSymbolsForIRXExports = true;
    bool AutomaticallySelectSymbolsToClear = true;
    std::vector<SymbolSource> SymbolSources;
    bool ImportSymbolsFromELF = true;
    // A switch of the symbol importer's own; never stored.
    bool UnstoredImportFlag = true;
    bool DemangleSymbols = true;
    bool DemangleParameters = true;
    std::vector<ExtraSymbolFile> ExtraSymbolFiles;
    FunctionScanSource FunctionScanMode = FunctionScanSource::ScanFromELF;
    bool CustomFunctionScanRange = false;
    std::string FunctionScanStartAddress;
    std::string FunctionScanEndAddress;
    bool GenerateFunctionHashes = true;

    // The two lists live in numbered sections below "Debugger/Analysis/SymbolSources" and
    // "Debugger/Analysis/ExtraSymbolFiles"; loading reads no further than the sections present.
    void SyncSettings(SettingsWrapper& wrap);

    // The stored names of AnalysisCondition and FunctionScanSource, each ending with null.
    static const char* const RunConditionNames[];
    static const char* const FunctionScanModeNames[];
  };

  // Profiling switches; section "EmuCore/Profiler". Every bit but Enabled is on by default, the
  // unnamed ones included.
  struct ProfilerOptions
  {
    union
    {
      uint32_t bitset = 0xFFFFFFFEu;
      __extension__ struct
      {
        uint32_t Enabled : 1;
        uint32_t RecBlocks_EE : 1;
        uint32_t RecBlocks_IOP : 1;
        uint32_t RecBlocks_VU0 : 1;
        uint32_t RecBlocks_VU1 : 1;
      };
    };

    void SyncSettings(SettingsWrapper& wrap);
    bool operator==(const ProfilerOptions& other) const { return bitset == other.bitset; }
    bool operator!=(const ProfilerOptions& other) const { return !(*this == other); }
  };

  // How fast the emulation runs in each limiter mode, and how it follows the host's display.
  struct SpeedLimitOptions
  {
    union
    {
      uint32_t bitset = 0;
      __extension__ struct
      {
        uint32_t SyncToHostRefreshRate : 1;
        uint32_t UseVSyncForTiming : 1;
      };
    };
    float NominalScalar = 1.0f;
    float TurboScalar = 2.0f;
    float SlomoScalar = 0.5f;

    // The scalars in "Framerate", then the two flags in "EmuCore/GS".
    void SyncSettings(SettingsWrapper& wrap);
    bool operator==(const SpeedLimitOptions& other) const;
    bool operator!=(const SpeedLimitOptions& other) const { return !(*this == other); }
  };

  // The device plugged into one USB port; a negative type means none.
  struct UsbPortOptions
  {
    int32_t DeviceType = -1;
    uint32_t DeviceSubtype = 0;

    bool operator==(const UsbPortOptions& other) const = default;
  };

  struct MemoryCardSlotOptions
  {
    std::string Filename;
    bool Enabled = false;
    // Owned by the memory-card code at run time; never stored.
    uint32_t Type = 1;
  };

  VemuxConfig();
  VemuxConfig(const VemuxConfig&);
  VemuxConfig(VemuxConfig&&) noexcept;
  VemuxConfig& operator=(const VemuxConfig&);
  VemuxConfig& operator=(VemuxConfig&&) noexcept;
  ~VemuxConfig();

  // Every setting: the core ones, then the USB ports, the pad types and the multitap switches.
  void SyncSettings(SettingsWrapper& wrap);
  // Every setting but the USB ports, pad types and multitap switches.
  void SyncCoreSettings(SettingsWrapper& wrap);

  // Seeds `destination` with the core settings that `source` holds (defaults for the others).
  static void CopySettingsBetween(SettingsInterface* destination, SettingsInterface* source);
  // Deletes every core key from the store.
  static void ClearSettingsIn(SettingsInterface* si);
  // Deletes the two per-game patch switches, which a game's settings never inherit.
  static void ClearPerGamePatchKeys(SettingsInterface* si);

  // Empty when no BIOS file is set.
  std::string FullBiosPath() const;
  // Empty for a slot beyond the eighth.
  std::string FullMemoryCardPath(uint32_t slot) const;

  // Takes over the run-time state of the record this one replaces: moves the texts out of it and
  // copies the aspect ratios and the memory-card types.
  void CarryOverRuntimeState(VemuxConfig& previous);

  // Section "EmuCore", one bit per flag.
  union
  {
    uint32_t bitset = 0x239908u;
    __extension__ struct
    {
      uint32_t CdvdVerboseReads : 1;
      uint32_t CdvdDumpBlocks : 1;
      uint32_t CdvdPrecache : 1;
      uint32_t EnablePatches : 1;
      uint32_t EnableCheats : 1;
      uint32_t EnablePINE : 1;
      uint32_t EnableWideScreenPatches : 1;
      uint32_t EnableNoInterlacingPatches : 1;
      uint32_t EnableFastBoot : 1;
      uint32_t EnableFastBootFastForward : 1;
      uint32_t EnableThreadPinning : 1;
      uint32_t EnableRecordingTools : 1;
      uint32_t EnableGameFixes : 1;
      uint32_t SaveStateOnShutdown : 1;
      uint32_t EnableDiscordPresence : 1;
      uint32_t UseSavestateSelector : 1;
      uint32_t InhibitScreensaver : 1;
      uint32_t BackupSavestate : 1;
      uint32_t ManuallySetRealTimeClock : 1;
      uint32_t UseSystemLocaleFormat : 1;
      uint32_t HostFs : 1;
      uint32_t WarnAboutUnsafeSettings : 1;
    };
  };

  ProcessorOptions Cpu;
  GraphicsOptions GS;
  SpeedTweakOptions Speedhacks;
  GameFixFlags Gamefixes;
  ProfilerOptions Profiler;
  DebugAnalysisOptions DebuggerAnalysis;
  SpeedLimitOptions Framerate;
  // 0 uncompressed, 1 Deflate, 2 Zstandard.
  uint8_t SavestateCompressionType = 2;
  // 0 low (fast), 1 medium, 2 high, 3 very high.
  uint8_t SavestateCompressionRatio = 1;
  SPU2Options SPU2;
  NetworkAdapterOptions DEV9;
  UsbPortOptions USB[2];
  // Controller type numbers of pads 1-8; 0 is no controller.
  uint8_t PadTypes[8] = {1, 0, 0, 0, 0, 0, 0, 0};
  bool MultitapPort1 = false;
  bool MultitapPort2 = false;
  TraceLogFlags TraceLog;
  // The BIOS file's name inside the BIOS folder.
  std::string BiosFile;
  AchievementServiceOptions Achievements;
  MemoryCardSlotOptions MemoryCards[8];
  std::string GzipIsoIndexTemplate = "$(f).pindex.tmp";
  int32_t PINESlot = 28011;
  int32_t RtcYear = 0;
  int32_t RtcMonth = 1;
  int32_t RtcDay = 1;
  int32_t RtcHour = 0;
  int32_t RtcMinute = 0;
  int32_t RtcSecond = 0;
  std::string BlockDumpSaveDirectory;

  // Run-time state, never stored: an IOP module to load at boot, the booted program's
  // arguments, and the aspect ratio in force (a custom ratio of 0 means none).
  std::string CurrentIrxPath;
  std::string CurrentGameArgs;
  AspectRatioType CurrentAspectRatio = AspectRatioType::Auto4_3_3_2;
  float CurrentCustomAspectRatio = 0.0f;
};

// Hidden, so that position-independent code reads its fields directly rather than through the GOT.
extern __attribute__((visibility("hidden"))) VemuxConfig g_emulator_config;
