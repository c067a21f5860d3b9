#include "gs/Renderers/Vulkan/VulkanDeviceFixture.h"

#include "common/Assertions.h"
#include "vemux/GS/Renderers/Vulkan/VKStreamBuffer.h"

#include <cstring>

namespace {

class VulkanStreamBufferTest : public VulkanDeviceTest
{
protected:
  void SetUp() override
  {
    VulkanDeviceTest::SetUp();
    ASSERT_TRUE(m_buffer.Create(VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, 1024));
  }
  void TearDown() override
  {
    if (m_device)
      m_device->WaitForDeviceIdle();
    m_buffer.Destroy(false);
    VulkanDeviceTest::TearDown();
  }

  // Reserves and commits `bytes`, returning the offset written at.
  uint32_t Write(uint32_t bytes, uint32_t alignment = 1)
  {
    EXPECT_TRUE(m_buffer.ReserveMemory(bytes, alignment));
    const uint32_t offset = m_buffer.GetCurrentOffset();
    std::memset(m_buffer.GetCurrentHostPointer(), 0xAB, bytes);
    m_buffer.CommitMemory(bytes);
    return offset;
  }

  VKStreamBuffer m_buffer;
};

} // namespace

TEST_F(VulkanStreamBufferTest, ReservationsAlignAndCountTheAlignmentGap)
{
  ASSERT_TRUE(m_buffer.ReserveMemory(512, 256));
  EXPECT_EQ(m_buffer.GetCurrentOffset(), 0u);
  EXPECT_EQ(m_buffer.GetCurrentSpace(), 1024u);
  m_buffer.CommitMemory(512);
  // 256 bytes with alignment 256 need 512 and still fit.
  ASSERT_TRUE(m_buffer.ReserveMemory(256, 256));
  EXPECT_EQ(m_buffer.GetCurrentOffset(), 512u);
  EXPECT_EQ(m_buffer.GetCurrentSpace(), 512u);
  m_buffer.CommitMemory(100);
  ASSERT_TRUE(m_buffer.ReserveMemory(16, 64));
  EXPECT_EQ(m_buffer.GetCurrentOffset(), 640u);
  EXPECT_EQ(m_buffer.GetCurrentSpace(), 384u);
  // Two commits in one command buffer leave one tracked position, the later one.
  EXPECT_EQ(m_buffer.GetTrackedFenceCount(), 1u);
}

TEST_F(VulkanStreamBufferTest, ARequestLargerThanTheBufferIsRefused)
{
  const AssertionPolicy policy = SetAssertionPolicy([](const char*) { return AssertionChoice::Ignore; });
  EXPECT_TRUE(m_buffer.ReserveMemory(1024 - 16, 16));
  EXPECT_FALSE(m_buffer.ReserveMemory(1024 - 16 + 1, 16));
  EXPECT_NE(m_log.Text().find("Attempting to allocate 1009 bytes from a 1024 byte stream buffer\n"), std::string::npos);
  // The bytes and the alignment gap are counted without wrapping around.
  EXPECT_FALSE(m_buffer.ReserveMemory(0xFFFFFFF0u, 32));
  SetAssertionPolicy(policy);
}

TEST_F(VulkanStreamBufferTest, TheWriterWrapsBeforeTheGPUPosition)
{
  GSDeviceVK& device = Device();
  Write(600);
  device.SubmitAndRestart(GSDeviceVK::kNoWait); // counter 1 read bytes 0-600
  Write(300);
  device.SubmitAndRestart(GSDeviceVK::kNoWait); // counter 2 read bytes 600-900
  device.WaitForCounter(1);

  // 124 bytes are left at the end, but 500 fit before the GPU position of 600.
  ASSERT_TRUE(m_buffer.ReserveMemory(500 - 4, 4));
  EXPECT_EQ(m_buffer.GetCurrentGPUPosition(), 600u);
  EXPECT_EQ(m_buffer.GetCurrentOffset(), 0u);
  EXPECT_EQ(m_buffer.GetCurrentSpace(), 599u);
  m_buffer.CommitMemory(496);

  // Behind the GPU, a request must leave one byte before its position.
  ASSERT_TRUE(m_buffer.ReserveMemory(96, 4));
  EXPECT_EQ(m_buffer.GetCurrentOffset(), 496u);
  EXPECT_EQ(m_buffer.GetCurrentSpace(), 600u - 496u - 1u);
}

TEST_F(VulkanStreamBufferTest, EverythingCompletedResetsTheRing)
{
  GSDeviceVK& device = Device();
  Write(300);
  Write(200);
  device.SubmitAndRestart(GSDeviceVK::kWait);
  ASSERT_TRUE(m_buffer.ReserveMemory(10, 1));
  EXPECT_EQ(m_buffer.GetCurrentOffset(), 0u);
  EXPECT_EQ(m_buffer.GetCurrentGPUPosition(), 0u);
  EXPECT_EQ(m_buffer.GetCurrentSpace(), 1024u);
  EXPECT_EQ(m_buffer.GetTrackedFenceCount(), 0u);
}

TEST_F(VulkanStreamBufferTest, AFullBufferWaitsForTheOldestSubmittedData)
{
  GSDeviceVK& device = Device();
  Write(400);
  device.SubmitAndRestart(GSDeviceVK::kNoWait); // counter 1: 0-400
  Write(400);
  device.SubmitAndRestart(GSDeviceVK::kNoWait); // counter 2: 400-800
  EXPECT_EQ(device.CompletedFenceCounter(), 0u);

  // 224 bytes at the end and nothing free before: the reservation waits for counter 1.
  ASSERT_TRUE(m_buffer.ReserveMemory(300, 4));
  EXPECT_GE(device.CompletedFenceCounter(), 1u);
  EXPECT_EQ(m_buffer.GetCurrentOffset(), 0u);
  EXPECT_EQ(m_buffer.GetCurrentSpace(), 399u);
  EXPECT_EQ(m_buffer.GetCurrentGPUPosition(), 400u);
  EXPECT_EQ(m_buffer.GetTrackedFenceCount(), 1u);
}

TEST_F(VulkanStreamBufferTest, DataOfTheCommandBufferBeingRecordedNeedsASubmissionFirst)
{
  GSDeviceVK& device = Device();
  Write(900);
  // The only data in the way belongs to the command buffer being recorded: no waiting.
  EXPECT_FALSE(m_buffer.ReserveMemory(200, 4));
  EXPECT_EQ(device.CompletedFenceCounter(), 0u);
  EXPECT_EQ(m_buffer.GetCurrentOffset(), 900u);

  // Once it is submitted, the reservation waits for it and starts over.
  device.SubmitAndRestart(GSDeviceVK::kNoWait);
  ASSERT_TRUE(m_buffer.ReserveMemory(200, 4));
  EXPECT_EQ(m_buffer.GetCurrentOffset(), 0u);
  EXPECT_EQ(m_buffer.GetCurrentSpace(), 1024u);
}

TEST_F(VulkanStreamBufferTest, RecreationKeepsTheOldBufferAliveUntilItsCommandBufferCompletes)
{
  Write(100);
  const VkBuffer old = m_buffer.GetBuffer();
  ASSERT_TRUE(m_buffer.Create(VK_BUFFER_USAGE_INDEX_BUFFER_BIT, 2048));
  EXPECT_NE(m_buffer.GetBuffer(), old);
  EXPECT_EQ(m_buffer.GetCurrentSize(), 2048u);
  EXPECT_EQ(m_buffer.GetCurrentOffset(), 0u);
  EXPECT_EQ(m_buffer.GetTrackedFenceCount(), 0u);
  Device().SubmitAndRestart(GSDeviceVK::kWait);
}
