#include "gs/Renderers/Vulkan/VulkanDeviceFixture.h"

#include "vemux/GS/GSGeometry.h"
#include "vemux/GS/GSPerfCounters.h"
#include "vemux/GS/Renderers/Vulkan/GSDownloadTextureVK.h"
#include "vemux/GS/Renderers/Vulkan/GSTextureVK.h"
#include "vemux/GS/Renderers/Vulkan/VKLoader.h"

#include <vk_mem_alloc.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr uint32_t kUploadRingSize = 1024 * 1024;

class VulkanTextureTest : public VulkanDeviceTest
{
protected:
  void SetUp() override
  {
    VulkanDeviceTest::SetUp();
    ASSERT_TRUE(Device().GetTextureUploadBuffer().Create(VK_BUFFER_USAGE_TRANSFER_SRC_BIT, kUploadRingSize));
  }

  std::unique_ptr<GSTextureVK> Make(GSTextureUsage usage, GSTextureFormat format, uint32_t width, uint32_t height,
                                    uint32_t levels = 1)
  {
    std::unique_ptr<GSTextureVK> texture = GSTextureVK::Create(usage, format, width, height, levels);
    EXPECT_NE(texture, nullptr) << m_log.Text();
    return texture;
  }
};

// Bytes that differ from texel to texel and from row to row.
std::vector<uint8_t> Pattern(size_t size, uint32_t seed)
{
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(size);
  for (uint8_t& b : bytes)
    b = static_cast<uint8_t>(random());
  return bytes;
}

// A source whose rows are `pitch` bytes apart, holding `rows` rows of `row_bytes` taken from
// `packed`.
std::vector<uint8_t> WithPitch(const std::vector<uint8_t>& packed, uint32_t row_bytes, uint32_t rows, uint32_t pitch)
{
  std::vector<uint8_t> source(size_t{pitch} * rows, 0xEE);
  for (uint32_t row = 0; row < rows; row++)
    std::memcpy(&source[size_t{row} * pitch], &packed[size_t{row} * row_bytes], row_bytes);
  return source;
}

} // namespace

TEST_F(VulkanTextureTest, UploadedBytesComeBackUnchangedInEveryFormat)
{
  struct Case
  {
    GSTextureFormat format;
    const char* name;
  };
  const Case cases[] = {
    {GSTextureFormat::Color, "RGBA8"},        {GSTextureFormat::HQColor, "RGB10A2"},
    {GSTextureFormat::HDRColor, "RGBA16F"},   {GSTextureFormat::ColorClip, "RGBA16"},
    {GSTextureFormat::Float32, "R32F"},       {GSTextureFormat::UNorm8, "R8"},
    {GSTextureFormat::UInt16, "R16 uint"},    {GSTextureFormat::UInt32, "R32 uint"},
    {GSTextureFormat::PrimID, "R32F (IDs)"},  {GSTextureFormat::BC1, "BC1"},
    {GSTextureFormat::BC2, "BC2"},            {GSTextureFormat::BC3, "BC3"},
    {GSTextureFormat::BC7, "BC7"},
  };
  constexpr uint32_t kWidth = 40, kHeight = 20;
  uint32_t seed = 1;
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    if (GSTexture::IsBlockCompressedFormat(c.format) && !Device().Features().bc1to3_textures)
      continue;
    std::unique_ptr<GSTextureVK> texture = Make(GSTextureUsage::Sampled, c.format, kWidth, kHeight);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetNativeFormat(), Device().NativeFormatOf(c.format));

    const uint32_t row_bytes = texture->GetRowBytes(kWidth);
    const uint32_t rows = texture->IsBlockCompressed() ? kHeight / 4 : kHeight;
    const std::vector<uint8_t> expected = Pattern(size_t{row_bytes} * rows, seed++);
    // Whole rows at a pitch that is neither the row size nor aligned.
    const uint32_t pitch = row_bytes + 12;
    const std::vector<uint8_t> source = WithPitch(expected, row_bytes, rows, pitch);
    ASSERT_TRUE(texture->Upload({0, 0, kWidth, kHeight}, source.data(), pitch));
    EXPECT_EQ(texture->GetLayout(), GSTextureVK::Layout::ShaderReadOnly);
    EXPECT_TRUE(Download(*texture) == expected);

    // A rectangle at a block-aligned place, at its own row size.
    const uint32_t sub_row_bytes = texture->GetRowBytes(16);
    const uint32_t sub_rows = texture->IsBlockCompressed() ? 2 : 8;
    const std::vector<uint8_t> sub = Pattern(size_t{sub_row_bytes} * sub_rows, seed++);
    ASSERT_TRUE(texture->Upload({8, 4, 24, 12}, sub.data(), sub_row_bytes));
    std::vector<uint8_t> merged = expected;
    const uint32_t x_bytes = texture->GetRowBytes(8);
    const uint32_t first_row = texture->IsBlockCompressed() ? 1 : 4;
    for (uint32_t row = 0; row < sub_rows; row++)
      std::memcpy(&merged[size_t{first_row + row} * row_bytes + x_bytes], &sub[size_t{row} * sub_row_bytes],
                  sub_row_bytes);
    EXPECT_TRUE(Download(*texture) == merged);
  }
}

TEST_F(VulkanTextureTest, ADepthTargetDownloadsItsPendingClear)
{
  std::unique_ptr<GSTextureVK> depth = Make(GSTextureUsage::DepthStencil, GSTextureFormat::DepthStencil, 16, 8);
  ASSERT_NE(depth, nullptr);
  depth->SetClearDepth(0.25f);
  depth->SetState(GSTexture::State::Cleared);
  const std::vector<uint8_t> pixels = Download(*depth);
  EXPECT_EQ(depth->GetState(), GSTexture::State::Dirty);
  ASSERT_EQ(pixels.size(), 16u * 8u * 4u);
  for (size_t i = 0; i < pixels.size(); i += 4)
  {
    float value;
    std::memcpy(&value, &pixels[i], sizeof(value));
    ASSERT_EQ(value, 0.25f) << i / 4;
  }
}

TEST_F(VulkanTextureTest, UploadsIntoARenderTargetKeepWhatIsAroundThem)
{
  std::unique_ptr<GSTextureVK> target = Make(GSTextureUsage::RenderTarget, GSTextureFormat::Color, 8, 8);
  ASSERT_NE(target, nullptr);
  const std::vector<uint8_t> block(4 * 4 * 4, 0xC3);
  const auto pixel = [](const std::vector<uint8_t>& p, int x, int y) {
    uint32_t v;
    std::memcpy(&v, &p[(size_t(y) * 8 + x) * 4], 4);
    return v;
  };

  // A partial upload lands on top of the pending clear.
  target->SetClearColor(0x80402010);
  target->SetState(GSTexture::State::Cleared);
  ASSERT_TRUE(target->Upload({2, 2, 6, 6}, block.data(), 16));
  std::vector<uint8_t> pixels = Download(*target);
  EXPECT_EQ(pixel(pixels, 0, 0), 0x80402010u);
  EXPECT_EQ(pixel(pixels, 3, 3), 0xC3C3C3C3u);
  EXPECT_EQ(pixel(pixels, 7, 7), 0x80402010u);

  // A target that holds contents keeps them around another partial upload.
  const std::vector<uint8_t> other(2 * 2 * 4, 0x11);
  ASSERT_TRUE(target->Upload({0, 0, 2, 2}, other.data(), 8));
  pixels = Download(*target);
  EXPECT_EQ(pixel(pixels, 0, 0), 0x11111111u);
  EXPECT_EQ(pixel(pixels, 3, 3), 0xC3C3C3C3u);
  EXPECT_EQ(pixel(pixels, 7, 0), 0x80402010u);

  // A whole upload drops a pending clear.
  target->SetClearColor(0xFF0000FF);
  target->SetState(GSTexture::State::Cleared);
  const std::vector<uint8_t> whole = Pattern(8 * 8 * 4, 9);
  ASSERT_TRUE(target->Upload({0, 0, 8, 8}, whole.data(), 32));
  EXPECT_EQ(target->GetState(), GSTexture::State::Dirty);
  EXPECT_TRUE(Download(*target) == whole);
}

TEST_F(VulkanTextureTest, LargeUploadsGoThroughAStagingBufferAndMapsStayBelowHalfTheRing)
{
  VKStreamBuffer& ring = Device().GetTextureUploadBuffer();
  // 256 RGBA8 texels make 1024-byte rows, already aligned: 512 rows are half the ring.
  std::unique_ptr<GSTextureVK> texture = Make(GSTextureUsage::Sampled, GSTextureFormat::Color, 256, 520);
  ASSERT_NE(texture, nullptr);
  const std::vector<uint8_t> data = Pattern(1024 * 520, 3);

  const uint32_t before = ring.GetCurrentOffset();
  ASSERT_TRUE(texture->Upload({0, 0, 256, 512}, data.data(), 1024));
  EXPECT_EQ(ring.GetCurrentOffset(), before + kUploadRingSize / 2); // through the ring
  Device().SubmitAndRestart(GSDeviceVK::kWait);

  const uint32_t ring_offset = ring.GetCurrentOffset();
  ASSERT_TRUE(texture->Upload({0, 0, 256, 520}, data.data(), 1024));
  EXPECT_EQ(ring.GetCurrentOffset(), ring_offset); // through a staging buffer
  EXPECT_TRUE(Download(*texture) == data);

  GSTexture::Map map;
  EXPECT_FALSE(texture->MapForWrite(map, nullptr)); // 520 rows: more than half
  const GSRect half = {0, 0, 256, 512};
  EXPECT_FALSE(texture->MapForWrite(map, &half)); // exactly half
  std::unique_ptr<GSTextureVK> bc1 = Make(GSTextureUsage::Sampled, GSTextureFormat::BC1, 16, 16);
  ASSERT_NE(bc1, nullptr);
  EXPECT_FALSE(bc1->MapForWrite(map, nullptr));
}

TEST_F(VulkanTextureTest, AMappedRegionIsUploadedWhenUnmapped)
{
  std::unique_ptr<GSTextureVK> texture = Make(GSTextureUsage::Sampled, GSTextureFormat::UNorm8, 64, 16);
  ASSERT_NE(texture, nullptr);
  const std::vector<uint8_t> background = Pattern(64 * 16, 4);
  ASSERT_TRUE(texture->Upload({0, 0, 64, 16}, background.data(), 64));

  const GSRect rect = {10, 3, 30, 9};
  GSTexture::Map map;
  ASSERT_TRUE(texture->MapForWrite(map, &rect));
  EXPECT_EQ(map.pitch % Device().GetDeviceLimits().optimalBufferCopyRowPitchAlignment, 0u);
  std::vector<uint8_t> expected = background;
  for (int y = 0; y < 6; y++)
  {
    for (int x = 0; x < 20; x++)
    {
      map.bits[y * map.pitch + x] = static_cast<uint8_t>(x * 7 + y);
      expected[(3 + y) * 64 + 10 + x] = static_cast<uint8_t>(x * 7 + y);
    }
  }
  texture->UnmapWrite();
  EXPECT_TRUE(Download(*texture) == expected);
}

TEST_F(VulkanTextureTest, MipmapsAreBuiltByHalvingEachLevel)
{
  std::unique_ptr<GSTextureVK> texture = Make(GSTextureUsage::Sampled, GSTextureFormat::Color, 8, 8, 4);
  ASSERT_NE(texture, nullptr);
  const std::vector<uint8_t> level0 = Pattern(8 * 8 * 4, 5);
  ASSERT_TRUE(texture->Upload({0, 0, 8, 8}, level0.data(), 32));
  EXPECT_TRUE(texture->MipmapsPending());
  texture->BuildMipmapsIfPending();
  EXPECT_FALSE(texture->MipmapsPending());

  // A linear halving samples between four texels: their average, up to rounding.
  const std::vector<uint8_t> level1 = Download(*texture, 1);
  ASSERT_EQ(level1.size(), 4u * 4u * 4u);
  for (int y = 0; y < 4; y++)
  {
    for (int x = 0; x < 4; x++)
    {
      for (int c = 0; c < 4; c++)
      {
        const auto at = [&](int sx, int sy) { return int(level0[(size_t(sy) * 8 + sx) * 4 + c]); };
        const int average = (at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) +
                             at(2 * x + 1, 2 * y + 1) + 2) / 4;
        EXPECT_NEAR(level1[(size_t(y) * 4 + x) * 4 + c], average, 1) << x << "," << y << " channel " << c;
      }
    }
  }
}

namespace {

int s_barrier_calls = 0;
PFN_vkCmdPipelineBarrier s_real_barrier = nullptr;
void VKAPI_CALL CountingBarrier(VkCommandBuffer cb, VkPipelineStageFlags src, VkPipelineStageFlags dst,
                                VkDependencyFlags flags, uint32_t mc, const VkMemoryBarrier* m, uint32_t bc,
                                const VkBufferMemoryBarrier* b, uint32_t ic, const VkImageMemoryBarrier* i)
{
  s_barrier_calls++;
  s_real_barrier(cb, src, dst, flags, mc, m, bc, b, ic, i);
}

} // namespace

TEST_F(VulkanTextureTest, LeavingTheReadWriteLayoutPassesThroughTheColourAttachmentLayout)
{
  using Layout = GSTextureVK::Layout;
  std::unique_ptr<GSTextureVK> target = Make(GSTextureUsage::RenderTarget, GSTextureFormat::Color, 16, 16);
  ASSERT_NE(target, nullptr);
  target->TransitionToLayoutNow(Layout::ColorAttachment);
  target->TransitionToLayoutNow(Layout::ReadWriteImage);
  EXPECT_TRUE(target->IsInStorageState());

  struct Case
  {
    Layout to;
    int barriers;
  };
  const Case cases[] = {{Layout::ShaderReadOnly, 2}, {Layout::ColorAttachment, 1}, {Layout::ReadWriteImage, 1}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(static_cast<int>(c.to));
    s_real_barrier = vkCmdPipelineBarrier;
    vkCmdPipelineBarrier = CountingBarrier;
    s_barrier_calls = 0;
    const double counted = g_gs_perf_counters.counters[GSPerfCounters::kBarriersROV];
    target->TransitionSubresources(Device().CurrentCommandBuffer(), 0, 1, Layout::ReadWriteImage, c.to);
    vkCmdPipelineBarrier = s_real_barrier;
    EXPECT_EQ(s_barrier_calls, c.barriers);
    EXPECT_EQ(g_gs_perf_counters.counters[GSPerfCounters::kBarriersROV], counted + 1);
    // Back to the read-write layout for the next case.
    target->SetLayout(c.to);
    target->TransitionToLayoutNow(Layout::ReadWriteImage);
  }
  target->TransitionToLayoutNow(Layout::ShaderReadOnly);
}

TEST_F(VulkanTextureTest, LinkedFramebuffersDieWithEitherTexture)
{
  std::unique_ptr<GSTextureVK> colour = Make(GSTextureUsage::RenderTarget, GSTextureFormat::Color, 32, 32);
  std::unique_ptr<GSTextureVK> depth = Make(GSTextureUsage::DepthStencil, GSTextureFormat::DepthStencil, 32, 32);
  ASSERT_TRUE(colour && depth);

  const VkFramebuffer linked = colour->GetLinkedFramebuffer(depth.get(), false, false);
  ASSERT_NE(linked, VK_NULL_HANDLE);
  EXPECT_EQ(colour->GetLinkedFramebuffer(depth.get(), false, false), linked);
  const VkFramebuffer alone = colour->GetFramebuffer(false);
  EXPECT_NE(alone, linked);
  EXPECT_NE(depth->GetFramebuffer(false), VK_NULL_HANDLE);
  EXPECT_EQ(colour->GetFramebufferCount(), 2u);
  EXPECT_EQ(depth->GetFramebufferCount(), 2u);

  // Destroying the depth texture takes the shared framebuffer from the colour texture's list.
  depth.reset();
  EXPECT_EQ(colour->GetFramebufferCount(), 1u);
  EXPECT_EQ(colour->GetFramebuffer(false), alone);

  const VkFramebuffer empty = GSTextureVK::CreateEmptyFramebuffer(64, 32);
  EXPECT_NE(empty, VK_NULL_HANDLE);
  Device().DeferFramebufferDestruction(empty);
}

TEST_F(VulkanTextureTest, LargeTargetsGetMemoryOfTheirOwn)
{
  struct Case
  {
    GSTextureUsage usage;
    uint32_t width, height;
    bool dedicated;
  };
  const Case cases[] = {{GSTextureUsage::RenderTarget, 640, 448, true},
                        {GSTextureUsage::RenderTarget, 640, 224, false},
                        {GSTextureUsage::DepthStencil, 512, 448, true},
                        {GSTextureUsage::Sampled, 640, 448, false}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    const GSTextureFormat format =
      c.usage == GSTextureUsage::DepthStencil ? GSTextureFormat::DepthStencil : GSTextureFormat::Color;
    std::unique_ptr<GSTextureVK> texture = Make(c.usage, format, c.width, c.height);
    ASSERT_NE(texture, nullptr);
    VmaAllocationInfo2 info = {};
    vmaGetAllocationInfo2(Device().GetAllocator(), texture->GetAllocation(), &info);
    EXPECT_EQ(info.dedicatedMemory, c.dedicated);
  }
}

TEST_F(VulkanTextureTest, WaitingTwiceForOneReadBackWaitsOnce)
{
  std::unique_ptr<GSTextureVK> texture = Make(GSTextureUsage::Sampled, GSTextureFormat::Color, 4, 4);
  ASSERT_NE(texture, nullptr);
  const std::vector<uint8_t> data = Pattern(64, 6);
  ASSERT_TRUE(texture->Upload({0, 0, 4, 4}, data.data(), 16));
  std::unique_ptr<GSDownloadTextureVK> download = GSDownloadTextureVK::Create(4, 4, GSTextureFormat::Color);
  ASSERT_NE(download, nullptr);
  const GSRect rect = {0, 0, 4, 4};
  download->ReadFromTexture(rect, texture.get(), rect, 0);
  const uint64_t copy = Device().CurrentFenceCounter();
  EXPECT_EQ(download->GetCopyFenceCounter(), copy);

  download->WaitForCopy(); // the copy's command buffer is submitted and waited for
  EXPECT_EQ(Device().CompletedFenceCounter(), copy);
  EXPECT_EQ(Device().CurrentFenceCounter(), copy + 1);
  download->WaitForCopy();
  EXPECT_EQ(Device().CurrentFenceCounter(), copy + 1);
  ASSERT_TRUE(download->MapForRead(rect));
  for (int row = 0; row < 4; row++)
    EXPECT_EQ(std::memcmp(download->GetMapPointer() + row * download->GetMapPitch(), &data[row * 16], 16), 0);
}

TEST_F(VulkanTextureTest, AnAdoptedImageOutlivesItsTexture)
{
  VkImageCreateInfo info = {VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
  info.imageType = VK_IMAGE_TYPE_2D;
  info.format = VK_FORMAT_R8G8B8A8_UNORM;
  info.extent = {16, 16, 1};
  info.mipLevels = 1;
  info.arrayLayers = 1;
  info.samples = VK_SAMPLE_COUNT_1_BIT;
  info.usage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
  VmaAllocationCreateInfo alloc = {};
  alloc.usage = VMA_MEMORY_USAGE_GPU_ONLY;
  VkImage image = VK_NULL_HANDLE;
  VmaAllocation allocation = nullptr;
  ASSERT_EQ(vmaCreateImage(Device().GetAllocator(), &info, &alloc, &image, &allocation, nullptr), VK_SUCCESS);

  std::unique_ptr<GSTextureVK> texture = GSTextureVK::Adopt(image, GSTextureUsage::RenderTarget,
                                                            GSTextureFormat::Color, 16, 16, 1, info.format);
  ASSERT_NE(texture, nullptr);
  EXPECT_FALSE(texture->OwnsImage());
  EXPECT_NE(texture->GetFramebuffer(false), VK_NULL_HANDLE);
  texture->Destroy(false);
  texture.reset();
  vmaDestroyImage(Device().GetAllocator(), image, allocation);
}

namespace {

VkDeviceSize s_barrier_offset = 0, s_barrier_size = 0;
void VKAPI_CALL RecordBufferBarrier(VkCommandBuffer cb, VkPipelineStageFlags src, VkPipelineStageFlags dst,
                                    VkDependencyFlags flags, uint32_t mc, const VkMemoryBarrier* m, uint32_t bc,
                                    const VkBufferMemoryBarrier* b, uint32_t ic, const VkImageMemoryBarrier* i)
{
  if (bc == 1)
  {
    s_barrier_offset = b->offset;
    s_barrier_size = b->size;
  }
  s_real_barrier(cb, src, dst, flags, mc, m, bc, b, ic, i);
}

} // namespace

TEST_F(VulkanTextureTest, TheReadBackReachesTheHostForEveryCopiedRow)
{
  std::unique_ptr<GSTextureVK> texture = Make(GSTextureUsage::Sampled, GSTextureFormat::Color, 8, 8);
  ASSERT_NE(texture, nullptr);
  const std::vector<uint8_t> data = Pattern(8 * 8 * 4, 8);
  ASSERT_TRUE(texture->Upload({0, 0, 8, 8}, data.data(), 32));
  std::unique_ptr<GSDownloadTextureVK> download = GSDownloadTextureVK::Create(8, 8, GSTextureFormat::Color);
  ASSERT_NE(download, nullptr);

  // Rows 2 to 5 of a buffer as wide as the texture.
  const GSRect rect = {1, 2, 5, 6};
  s_real_barrier = vkCmdPipelineBarrier;
  vkCmdPipelineBarrier = RecordBufferBarrier;
  download->ReadFromTexture(rect, texture.get(), rect, 0, false);
  vkCmdPipelineBarrier = s_real_barrier;
  const VkDeviceSize pitch = download->GetMapPitch();
  EXPECT_EQ(s_barrier_offset, 2 * pitch + 4);
  EXPECT_EQ(s_barrier_size, 3 * pitch + 16);

  download->WaitForCopy();
  ASSERT_TRUE(download->MapForRead(rect));
  for (int row = 2; row < 6; row++)
  {
    EXPECT_EQ(std::memcmp(download->GetMapPointer() + row * pitch + 4, &data[size_t(row) * 32 + 4], 16), 0)
      << row;
  }
}
