#pragma once

#include <cstddef>
#include <cstdint>

struct GSRect;

// Texture formats. Sizes are per pixel, or per 4 x 4 block for BC1 to BC7.
enum class GSTextureFormat : uint8_t
{
  Invalid = 0,      // 1 byte
  Color = 1,        // RGBA8
  HQColor = 2,      // RGB10A2
  HDRColor = 3,     // RGBA16F
  ColorClip = 4,    // RGBA16 unorm
  DepthStencil = 5, // 32-bit float depth, with stencil where the device has one
  Float32 = 6,      // R32F
  UNorm8 = 7,       // R8 unorm
  UInt16 = 8,       // R16 uint
  UInt32 = 9,       // R32 uint
  PrimID = 10,      // a second 32-bit float format, for primitive-number tracking
  BC1 = 11,         // 8 bytes per block
  BC2 = 12,         // 16 bytes per block
  BC3 = 13,         // 16 bytes per block
  BC7 = 14,         // 16 bytes per block
  Last = BC7,
};

// What a texture can be bound as; no bit set is a plain sampled texture.
enum class GSTextureUsage : uint8_t
{
  Sampled = 0,
  DepthStencil = 1 << 0,
  RenderTarget = 1 << 1,
  Feedback = 1 << 2, // input attachment of a feedback loop
  Storage = 1 << 3,  // read-write image
  FeedbackTarget = RenderTarget | Feedback,
};

constexpr GSTextureUsage operator|(GSTextureUsage a, GSTextureUsage b)
{
  return static_cast<GSTextureUsage>(static_cast<uint8_t>(a) | static_cast<uint8_t>(b));
}

// True when `usage` has any of `bits`.
constexpr bool GSUsageHas(GSTextureUsage usage, GSTextureUsage bits)
{
  return (static_cast<uint8_t>(usage) & static_cast<uint8_t>(bits)) != 0;
}

// One GPU texture as every back end describes it. The device layer manages the lazy-clear
// state; a back end performs a pending clear or discard when it next binds the texture.
class GSTexture
{
public:
  enum class State : uint8_t
  {
    Dirty = 0,       // holds contents
    Cleared = 1,     // a clear to the clear value is pending
    Invalidated = 2, // contents undefined; nothing has to be loaded
  };

  // A mapping of texture memory for writing.
  struct Map
  {
    uint8_t* bits;
    uint32_t pitch;
  };

  virtual ~GSTexture();

  // What the UI layer draws the texture with.
  virtual uint64_t GetUIHandle() const = 0;
  // The pitch is per row of 4 x 4 blocks for block formats.
  virtual bool Upload(const GSRect& rect, const void* data, uint32_t pitch, int layer = 0) = 0;
  // Fails where the back end cannot map textures; a null rect maps the whole level.
  virtual bool MapForWrite(Map& map, const GSRect* rect = nullptr, int layer = 0) = 0;
  virtual void UnmapWrite() = 0;
  virtual void BuildMipmaps() = 0;
  virtual bool IsInStorageState() const;

  int32_t GetWidth() const { return m_width; }
  int32_t GetHeight() const { return m_height; }
  int32_t GetMipmapLevels() const { return m_mipmap_levels; }
  GSTextureUsage GetUsage() const { return m_usage; }
  GSTextureFormat GetFormat() const { return m_format; }
  bool IsDepthStencil() const { return GSUsageHas(m_usage, GSTextureUsage::DepthStencil); }
  bool IsRenderTargetOrDepthStencil() const
  {
    return GSUsageHas(m_usage, GSTextureUsage::DepthStencil | GSTextureUsage::RenderTarget);
  }
  bool IsBlockCompressed() const { return IsBlockCompressedFormat(m_format); }

  State GetState() const { return m_state; }
  void SetState(State state) { m_state = state; }
  uint32_t GetLastFrameUsed() const { return m_last_frame_used; }
  void SetLastFrameUsed(uint32_t frame) { m_last_frame_used = frame; }
  bool MipmapsPending() const { return m_mipmaps_pending; }
  void SetMipmapsPending(bool pending) { m_mipmaps_pending = pending; }

  // The clear value is an RGBA8 colour, or the depth of a depth-stencil texture; both share
  // the same 32 bits.
  uint32_t GetClearColor() const { return m_clear_value.color; }
  float GetClearDepth() const { return m_clear_value.depth; }
  void SetClearColor(uint32_t color) { m_clear_value.color = color; }
  void SetClearDepth(float depth) { m_clear_value.depth = depth; }

  static bool IsBlockCompressedFormat(GSTextureFormat format)
  {
    return format >= GSTextureFormat::BC1 && format <= GSTextureFormat::BC7;
  }
  // Bytes per pixel, or per 4 x 4 block of a block format. A format beyond the table is reported
  // and counts 1 byte.
  static uint32_t GetCompressedBytesPerBlockOfFormat(GSTextureFormat format);
  static uint32_t GetTexelBlockWidthOfFormat(GSTextureFormat format);
  // Texels in a row of that many bytes (rounded up; whole blocks for block formats).
  static uint32_t TexelsForPitchOfFormat(GSTextureFormat format, uint32_t pitch);
  // Bytes of one row (of blocks) of that many texels.
  static uint32_t GetRowBytesOfFormat(GSTextureFormat format, uint32_t width);
  // The formats rasterizer-ordered views are used with.
  static bool FormatUsesROV(GSTextureFormat format);

  uint32_t GetCompressedBytesPerBlock() const { return GetCompressedBytesPerBlockOfFormat(m_format); }
  uint32_t GetTexelBlockWidth() const { return GetTexelBlockWidthOfFormat(m_format); }
  uint32_t GetRowBytes(uint32_t width) const { return GetRowBytesOfFormat(m_format, width); }
  uint32_t TexelsForPitch(uint32_t pitch) const { return TexelsForPitchOfFormat(m_format, pitch); }
  // Bytes of an upload of that many texel rows at that pitch.
  size_t GetUploadByteSize(uint32_t height, uint32_t pitch) const;

  // Builds the mip chain when it is pending, the texture has more than one level and is not
  // block compressed.
  void BuildMipmapsIfPending();

  // Writes the texture as PNG through the active device (depth and R32F textures are converted
  // to colour first). False, with a log line, when the format cannot be saved or the texture
  // cannot be read back.
  bool SaveToImageFile(const char* path);

protected:
  GSTexture();

  int32_t m_width = 0;
  int32_t m_height = 0;
  int32_t m_mipmap_levels = 0;
  GSTextureUsage m_usage = GSTextureUsage::Sampled;
  GSTextureFormat m_format = GSTextureFormat::Invalid;
  State m_state = State::Dirty;
  uint32_t m_last_frame_used = 0;
  bool m_mipmaps_pending = true;
  union
  {
    uint32_t color;
    float depth;
  } m_clear_value{0};
};
