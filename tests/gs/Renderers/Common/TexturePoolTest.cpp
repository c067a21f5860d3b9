#include "DeviceFixture.h"

#include "vemux/IgnoredAssertions.h"
#include "vemux/ScratchFiles.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using F = GSTextureFormat;
using U = GSTextureUsage;
using S = GSTexture::State;

class TexturePools : public DeviceTest
{
protected:
  // Creates `count` textures of one kind and returns them all to the pool in this frame.
  std::vector<GSTexture*> ReturnFresh(int count, U usage, int32_t size)
  {
    std::vector<GSTexture*> textures;
    for (int i = 0; i < count; i++)
      textures.push_back(device.CreateBackendTexture(usage, size, size, 1, F::Color));
    for (GSTexture* t : textures)
      device.ReturnToPool(t);
    return textures;
  }
};

} // namespace

TEST_F(TexturePools, SizesAreClampedToOneAndTheLargestTexture)
{
  struct Case
  {
    int32_t width, height;
    int32_t got_width, got_height;
  };
  constexpr Case kCases[] = {{0, 0, 1, 1}, {-5, 7, 1, 7}, {5000, 9000, 256, 256}, {256, 1, 256, 1}};
  device.SetMaxTextureSize(256);
  for (const Case& c : kCases)
  {
    GSTexture* t = device.AllocateFromPool(U::RenderTarget, c.width, c.height, 1, F::Color, false, false);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetWidth(), c.got_width);
    EXPECT_EQ(t->GetHeight(), c.got_height);
    device.ReturnToPool(t);
  }
}

TEST_F(TexturePools, ReuseTakesTheNewestMatchAndOtherwiseSkipsThisFrame)
{
  GSTexture* a = device.GetRenderTarget(64, 64, F::Color, false, false);
  GSTexture* b = device.GetRenderTarget(64, 64, F::Color, false, false);
  GSTexture* other = device.GetRenderTarget(64, 32, F::Color, false, false);
  device.ReturnToPool(a);
  device.ReturnToPool(b);
  device.ReturnToPool(other);

  // The most recently returned match comes first.
  EXPECT_EQ(device.GetRenderTarget(64, 64, F::Color, false, true), b);
  device.ReturnToPool(b);

  // Without the reuse preference textures of this frame stay pooled: a new one is made.
  GSTexture* fresh = device.GetRenderTarget(64, 64, F::Color, false, false);
  EXPECT_NE(fresh, a);
  EXPECT_NE(fresh, b);
  device.ReturnToPool(fresh);

  // A frame later the front-most match is taken.
  device.AgeTexturePools();
  EXPECT_EQ(device.GetRenderTarget(64, 64, F::Color, false, false), fresh);
  // Usage, format and levels must match too.
  EXPECT_EQ(device.GetPooledTexture(64, 64, 1, F::Color, true)->GetUsage(), U::Sampled);
  EXPECT_NE(device.GetFeedbackTarget(64, 64, F::Color, false, true), b);
}

TEST_F(TexturePools, AnOnlySameFrameMatchIsTakenWhenThePoolIsCrowded)
{
  device.features().prefer_new_textures = true;
  std::vector<GSTexture*> pooled = ReturnFresh(299, U::Sampled, 8);
  // 299 pooled, all from this frame: a new texture is made.
  GSTexture* t = device.GetPooledTexture(8, 8, 1, F::Color, false);
  EXPECT_EQ(std::count(pooled.begin(), pooled.end(), t), 0);
  device.ReturnToPool(t);
  // 300 pooled: the first same-frame match is handed out again.
  GSTexture* again = device.GetPooledTexture(8, 8, 1, F::Color, false);
  EXPECT_EQ(again, t);
  device.ReturnToPool(again);

  // Without the device preference every request prefers reuse.
  device.features().prefer_new_textures = false;
  EXPECT_EQ(device.GetPooledTexture(8, 8, 1, F::Color, false), again);
}

TEST_F(TexturePools, CrowdedPoolsKeepYoungTexturesAndAgeOutOldOnes)
{
  ReturnFresh(301, U::Sampled, 4);
  ReturnFresh(301, U::RenderTarget, 4);
  EXPECT_EQ(device.PooledTextureCount(), 301u);
  EXPECT_EQ(device.PooledTargetCount(), 301u);
  for (int frame = 1; frame < 10; frame++)
    device.AgeTexturePools();
  EXPECT_EQ(device.PooledTextureCount(), 301u);
  device.AgeTexturePools(); // 10 frames old: sampled textures go, targets stay
  EXPECT_EQ(device.PooledTextureCount(), 0u);
  EXPECT_EQ(device.PooledTargetCount(), 301u);
  for (int frame = 11; frame <= 20; frame++)
    device.AgeTexturePools();
  EXPECT_EQ(device.PooledTargetCount(), 0u);
  EXPECT_EQ(device.GetPoolMemoryUsage(), 0u);
}

TEST_F(TexturePools, ReturningPastTheSoftLimitKeepsTexturesYoungerThanTheirAge)
{
  // 300 pooled textures stamped with frame 0 ...
  const int live_before = CpuTexture::live;
  std::vector<GSTexture*> old_ones;
  for (int i = 0; i < 300; i++)
    old_ones.push_back(device.CreateBackendTexture(U::Sampled, 4, 4, 1, F::Color));
  for (GSTexture* t : old_ones)
    device.ReturnToPool(t);
  for (int frame = 0; frame < 9; frame++)
    device.AgeTexturePools();
  // ... are 9 frames old: one more return keeps them all.
  device.ReturnToPool(device.CreateBackendTexture(U::Sampled, 4, 4, 1, F::Color));
  EXPECT_EQ(device.PooledTextureCount(), 301u);
  EXPECT_EQ(CpuTexture::live - live_before, 301);
}

TEST_F(TexturePools, NullIsIgnoredAndMemoryIsCountedPerTexture)
{
  device.ReturnToPool(nullptr);
  EXPECT_EQ(device.PooledTextureCount() + device.PooledTargetCount(), 0u);
  {
    // The recycler hands its texture to the active device's pool.
    std::unique_ptr<GSTexture, GSTextureRecycler> held(device.GetPooledTexture(2, 2, 1, F::Color, false));
  }
  EXPECT_EQ(device.PooledTextureCount(), 1u);
  device.ClearTexturePools();

  GSTexture* rgba = device.GetRenderTarget(16, 16, F::Color, false, false);
  GSTexture* r8 = device.GetPooledTexture(16, 16, 1, F::UNorm8, false);
  GSTexture* hdr = device.GetRenderTarget(16, 16, F::HDRColor, false, false);
  device.ReturnToPool(rgba);
  device.ReturnToPool(r8);
  device.ReturnToPool(hdr);
  // Four bytes a pixel whatever the format, except one for R8.
  EXPECT_EQ(device.GetPoolMemoryUsage(), 1024u + 256u + 1024u);
  EXPECT_EQ(device.GetPooledTexture(16, 16, 1, F::UNorm8, true), r8);
  EXPECT_EQ(device.GetPoolMemoryUsage(), 2048u);
  device.ReturnToPool(r8);

  const int live_before = CpuTexture::live;
  device.ClearTexturePools();
  EXPECT_EQ(CpuTexture::live, live_before - 3);
  EXPECT_EQ(device.GetPoolMemoryUsage(), 0u);
}

TEST_F(TexturePools, AFailedCreationPurgesThePoolsAndRetriesOnce)
{
  ReturnFresh(3, U::RenderTarget, 32);
  LogCapture log;
  device.fail_creations = 1;
  GSTexture* t = device.GetRenderTarget(100, 50, F::Color, false, false);
  EXPECT_NE(t, nullptr);
  EXPECT_EQ(device.PooledTargetCount(), 0u);
  EXPECT_NE(log.Text().find("GS: Memory allocation failure for 100x50 texture. Purging pool and retrying."),
            std::string::npos);
  device.ReturnToPool(t);

  device.fail_creations = 2;
  EXPECT_EQ(device.GetRenderTarget(7, 9, F::Color, false, false), nullptr);
  EXPECT_NE(log.Text().find("GS: Memory allocation failure for 7x9 texture after purging pool."), std::string::npos);
}

TEST_F(TexturePools, AttachmentsStartClearedOrInvalidatedAndSampledTexturesKeepTheirState)
{
  GSTexture* cleared = device.GetRenderTarget(8, 8, F::Color, true, false);
  EXPECT_EQ(cleared->GetState(), S::Cleared);
  EXPECT_EQ(cleared->GetClearColor(), 0u);
  GSTexture* discarded = device.GetDepthTarget(8, 8, false, false);
  EXPECT_EQ(discarded->GetState(), S::Invalidated);
  EXPECT_EQ(discarded->GetUsage(), U::DepthStencil);
  EXPECT_EQ(discarded->GetFormat(), F::DepthStencil);
  GSTexture* sampled = device.GetPooledTexture(8, 8, 1, F::Color, false);
  EXPECT_EQ(sampled->GetState(), S::Dirty);

  device.features().depth_feedback = true;
  EXPECT_EQ(device.GetDepthTargetBySize({4, 4}, true, false)->GetUsage(), U::DepthStencil | U::Feedback);
  EXPECT_EQ(device.GetPooledTexture(300, 20, -1, F::Color, false)->GetMipmapLevels(), 7);
  EXPECT_EQ(device.GetPooledTexture(33, 20, -1, F::Color, false)->GetMipmapLevels(), 6);
}

TEST(TexturePoolSizes, MipLevelsForSize)
{
  struct Case
  {
    int32_t width, height, levels;
  };
  constexpr Case kCases[] = {{1, 1, 1}, {2, 1, 2}, {3, 3, 2}, {64, 8, 7}, {63, 8, 6}, {4096, 4096, 7}, {0, 0, 1}};
  for (const Case& c : kCases)
    EXPECT_EQ(GSDevice::MipLevelsForSize(c.width, c.height), c.levels) << c.width << "x" << c.height;
}

TEST_F(TexturePools, TexturesLikeAnotherKeepItsKind)
{
  GSTexture* model = device.GetFeedbackTarget(20, 10, F::HDRColor, false, false);
  GSTexture* like = device.GetTextureLike(model, true, false);
  EXPECT_EQ(like->GetUsage(), U::FeedbackTarget);
  EXPECT_EQ(like->GetFormat(), F::HDRColor);
  EXPECT_EQ(like->GetWidth(), 20);
  EXPECT_EQ(like->GetState(), S::Cleared);
  GSTexture* sized = device.GetTextureLikeWithSizeVector(model, {5, 6}, false, false);
  EXPECT_EQ(sized->GetWidth(), 5);
  EXPECT_EQ(sized->GetHeight(), 6);
  EXPECT_EQ(sized->GetUsage(), U::FeedbackTarget);
}

TEST_F(TexturePools, ResizeKeepsOrDropsContentsAndRecyclesOrDeletes)
{
  GSTexture* slot = nullptr;
  ASSERT_TRUE(device.ResizeTexture(&slot, 4, 4, true, false));
  // An empty slot gets a cleared colour render target.
  EXPECT_EQ(slot->GetUsage(), U::RenderTarget);
  EXPECT_EQ(slot->GetFormat(), F::Color);
  EXPECT_EQ(slot->GetState(), S::Cleared);
  Cpu(slot)->ResolvePendingState();
  Cpu(slot)->SetPixel32(3, 3, 0x11223344);

  // The same size keeps the texture; without keeping contents it is invalidated.
  GSTexture* same = slot;
  ASSERT_TRUE(device.ResizeTexture(&slot, 4, 4, true, false));
  EXPECT_EQ(slot, same);
  EXPECT_EQ(slot->GetState(), S::Dirty);
  ASSERT_TRUE(device.ResizeTexture(&slot, 4, 4, false, false));
  EXPECT_EQ(slot->GetState(), S::Invalidated);
  slot->SetState(S::Dirty);

  // A new size with kept contents copies the old texture 1:1 into the corner.
  device.ClearCalls();
  ASSERT_TRUE(device.ResizeTexture(&slot, 8, 6, true, true));
  EXPECT_NE(slot, same);
  EXPECT_TRUE(device.ListsInPool(same));
  const auto copies = device.CallsOf("DoStretchRectConvert");
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0].src, same);
  EXPECT_EQ(copies[0].src_rect, (GSRectF{0, 0, 1, 1}));
  EXPECT_EQ(copies[0].dst_rect, (GSRectF{0, 0, 4, 4}));
  EXPECT_EQ(copies[0].key.bits, 0xF00u);
  EXPECT_TRUE(copies[0].linear);
  EXPECT_EQ(Cpu(slot)->Pixel32(3, 3), 0x11223344u);
  EXPECT_EQ(Cpu(slot)->Pixel32(7, 5), CpuTexture::kPoison); // the rest is left undefined

  // Without recycling the old texture is deleted; without keeping, nothing is copied.
  const int live_before = CpuTexture::live;
  device.ClearCalls();
  ASSERT_TRUE(device.ResizeTexture(&slot, 2, 2, false, false));
  EXPECT_EQ(CpuTexture::live, live_before);  // one made, one deleted
  EXPECT_TRUE(device.CallsOf("DoStretchRectConvert").empty());

  // A request beyond the largest texture is compared with what the pool gives: no new texture.
  ASSERT_TRUE(device.ResizeTexture(&slot, 9000, 2, false, false));
  GSTexture* wide = slot;
  ASSERT_TRUE(device.ResizeTexture(&slot, 9000, 2, false, false));
  EXPECT_EQ(slot, wide);
  EXPECT_EQ(slot->GetWidth(), 4096);

  LogCapture log;
  device.fail_creations = 2;
  EXPECT_FALSE(device.ResizeTexture(&slot, 3, 3, true, false));
  EXPECT_EQ(slot, wide);
  EXPECT_NE(log.Text().find("3x3 texture allocation failed in ResizeTexture()"), std::string::npos);
  delete slot;
}

TEST_F(TexturePools, ClearsPropagateThroughCopies)
{
  struct Case
  {
    const char* what;
    F dst_format;
    bool dst_cleared;
    float src_value, dst_value; // as colour bits or depth
    bool full_copy;
    bool result;
  };
  constexpr Case kCases[] = {
    {"full copy", F::Color, false, 1.5f, 0.0f, true, true},
    {"same colour", F::Color, true, 1.5f, 1.5f, false, true},
    {"other colour", F::Color, true, 1.5f, 2.5f, false, false},
    {"destination not cleared", F::Color, false, 1.5f, 1.5f, false, false},
    {"depth compared as numbers", F::DepthStencil, true, -0.0f, 0.0f, false, true},
    {"colour compared as bits", F::Color, true, -0.0f, 0.0f, false, false},
  };
  for (const Case& c : kCases)
  {
    SCOPED_TRACE(c.what);
    CpuTexture src(U::RenderTarget, 4, 4, 1, F::Color);
    CpuTexture dst(U::RenderTarget, 4, 4, 1, c.dst_format);
    device.QueueDepthClear(&src, c.src_value);
    if (c.dst_cleared)
      device.QueueDepthClear(&dst, c.dst_value);
    EXPECT_EQ(device.PropagateClearForCopy(&src, &dst, c.full_copy), c.result);
    if (c.full_copy)
    {
      EXPECT_EQ(dst.GetState(), S::Cleared);
      EXPECT_EQ(dst.GetClearColor(), src.GetClearColor());
    }
  }
}

TEST_F(TexturePools, PendingClearsReachTheNextDrawAndDownload)
{
  // A clear followed by a draw over part of the target: the rest shows the clear colour.
  GSTexture* target = device.GetRenderTarget(4, 4, F::Color, false, false);
  GSTexture* source = device.GetRenderTarget(1, 1, F::Color, false, false);
  device.QueueTargetClear(source, 0xAABBCCDD);
  device.QueueTargetClear(target, 0xFF00FF00);
  device.StretchRectWholeSource(source, target, GSRectF{0, 0, 2, 2}, GSConvertKey(ShaderConvert::COPY, kGSWriteRGBA),
                                false);
  EXPECT_EQ(Cpu(target)->Pixel32(1, 1), 0xAABBCCDDu);
  EXPECT_EQ(Cpu(target)->Pixel32(3, 3), 0xFF00FF00u);
  EXPECT_EQ(target->GetState(), S::Dirty);

  // A clear followed by a download reads the clear colour.
  device.QueueTargetClear(target, 0x01020304);
  std::unique_ptr<GSDownloadTexture> download = device.NewDownloadTexture(4, 4, F::Color);
  const GSRect whole{0, 0, 4, 4};
  download->ReadFromTexture(whole, target, whole, 0, true);
  download->WaitForCopy();
  ASSERT_TRUE(download->MapForRead(whole));
  uint32_t pixel;
  std::memcpy(&pixel, download->GetMapPointer() + 2 * download->GetMapPitch() + 8, 4);
  EXPECT_EQ(pixel, 0x01020304u);

  // Discarded contents are not read back as anything meaningful.
  device.DiscardTargetContents(target);
  EXPECT_EQ(target->GetState(), S::Invalidated);
}

TEST_F(TexturePools, OpenStoresThePresentModeAndCloseFreesEverything)
{
  EXPECT_TRUE(device.OpenDevice(GSVSyncMode::Mailbox, true));
  EXPECT_EQ(device.GetVSyncMode(), GSVSyncMode::Mailbox);
  EXPECT_TRUE(device.AllowsPresentThrottle());
  EXPECT_EQ(device.GetName(), "Recording device");

  const int live_before = CpuTexture::live;
  ReturnFresh(2, U::Sampled, 8);
  device.MergeDisplayCircuits(std::array<GSTexture*, 3>{}.data(), std::array<GSRectF, 3>{}.data(),
                              std::array<GSRectF, 3>{}.data(), {64, 32}, 0, 0, 0);
  ASSERT_NE(device.GetCurrentOutput(), nullptr);
  device.CloseDevice();
  EXPECT_EQ(CpuTexture::live, live_before);
  EXPECT_EQ(device.GetCurrentOutput(), nullptr);
  EXPECT_EQ(device.GetMergeTexture(), nullptr);
  EXPECT_EQ(device.GetPoolMemoryUsage(), 0u);
}
