#include "gs/Renderers/Vulkan/VulkanDeviceFixture.h"

#include "common/Assertions.h"
#include "vemux/GS/Renderers/Vulkan/VKLoader.h"

#include <vk_mem_alloc.h>

#include <cstring>
#include <numeric>
#include <string>
#include <vector>

namespace {

// A host-visible buffer the GPU copies into, for reading results back.
struct ReadbackBuffer
{
  VkBuffer buffer = VK_NULL_HANDLE;
  VmaAllocation allocation = nullptr;
  void* data = nullptr;
};

ReadbackBuffer CreateReadbackBuffer(GSDeviceVK& device, VkDeviceSize size)
{
  VkBufferCreateInfo info = {VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
  info.size = size;
  info.usage = VK_BUFFER_USAGE_TRANSFER_DST_BIT;
  VmaAllocationCreateInfo alloc = {};
  alloc.flags = VMA_ALLOCATION_CREATE_MAPPED_BIT;
  alloc.usage = VMA_MEMORY_USAGE_GPU_TO_CPU;
  ReadbackBuffer rb;
  VmaAllocationInfo mapping = {};
  EXPECT_EQ(vmaCreateBuffer(device.GetAllocator(), &info, &alloc, &rb.buffer, &rb.allocation, &mapping), VK_SUCCESS);
  rb.data = mapping.pMappedData;
  return rb;
}

VkResult VKAPI_CALL FailingEnd(VkCommandBuffer)
{
  return VK_ERROR_OUT_OF_HOST_MEMORY;
}

int s_submits = 0;
VkResult VKAPI_CALL CountingFailingSubmit(VkQueue, uint32_t, const VkSubmitInfo*, VkFence)
{
  s_submits++;
  return VK_ERROR_OUT_OF_DEVICE_MEMORY;
}

} // namespace

TEST_F(VulkanDeviceTest, SlotsAreUsedRoundRobinAndReusingOneWaitsForItsLastUse)
{
  GSDeviceVK& device = Device();
  struct Step
  {
    uint32_t slot;
    uint64_t counter, completed;
  };
  // Slots 1 and 2 were never submitted, so activating them waits for nothing; slot 0 comes back
  // only after its submission of counter 1 completed.
  const Step steps[] = {{1, 2, 0}, {2, 3, 0}, {0, 4, 1}, {1, 5, 2}};
  for (const Step& s : steps)
  {
    device.SubmitAndRestart(GSDeviceVK::kNoWait);
    EXPECT_EQ(device.CurrentCommandBufferIndex(), s.slot);
    EXPECT_EQ(device.CurrentFenceCounter(), s.counter);
    EXPECT_EQ(device.CompletedFenceCounter(), s.completed);
  }
  device.SubmitAndRestart(GSDeviceVK::kWait);
  EXPECT_EQ(device.CompletedFenceCounter(), 5u);
  device.SubmitAndRestart(GSDeviceVK::kSpinThenWait);
  EXPECT_EQ(device.CompletedFenceCounter(), 6u);
  EXPECT_FALSE(device.IsDeviceLost());
}

TEST_F(VulkanDeviceTest, DeferredCleanupRunsInSubmissionOrderWhenItsCounterCompletes)
{
  GSDeviceVK& device = Device();
  std::string order;
  for (const char* name : {"a", "b", "c"})
  {
    device.DeferCleanup([&order, name] { order += name; });
    device.SubmitAndRestart(GSDeviceVK::kNoWait);
  }
  // Coming back to slot 0 waited for counter 1 only.
  EXPECT_EQ(order, "a");
  EXPECT_EQ(device.CompletedFenceCounter(), 1u);

  // Waiting for counter 3 completes 2, then 3.
  device.WaitForCounter(3);
  EXPECT_EQ(order, "abc");
  EXPECT_EQ(device.CompletedFenceCounter(), 3u);
  device.WaitForCounter(2); // already complete: nothing happens
  EXPECT_EQ(order, "abc");

  // A poll completes what is done without waiting.
  device.DeferCleanup([&order] { order += "d"; });
  device.SubmitAndRestart(GSDeviceVK::kNoWait);
  device.WaitForDeviceIdle();
  device.PollCompletedWork();
  EXPECT_EQ(order, "abcd");
  EXPECT_EQ(device.CompletedFenceCounter(), 4u);
}

TEST_F(VulkanDeviceTest, BuffersReleasedWhileRecordingDieWithTheirCommandBuffer)
{
  GSDeviceVK& device = Device();
  // Released objects outlive the command buffer being recorded; the validation layer reports
  // any that are never destroyed when the device closes.
  for (int i = 0; i < 4; i++)
  {
    const ReadbackBuffer rb = CreateReadbackBuffer(device, 4096);
    device.DeferBufferDestruction(rb.buffer, rb.allocation);
    if (i % 2)
      device.SubmitAndRestart(GSDeviceVK::kWait);
  }
}

TEST_F(VulkanDeviceTest, PreinitializedBufferHoldsWhatTheFillWrote)
{
  GSDeviceVK& device = Device();
  constexpr uint32_t kSize = 98298 * sizeof(uint16_t);
  VkBuffer gpu_buffer = VK_NULL_HANDLE;
  VmaAllocation gpu_allocation = nullptr;
  ASSERT_TRUE(device.AllocatePreinitializedGPUBuffer(kSize, &gpu_buffer, &gpu_allocation, [](void* data) {
    auto* words = static_cast<uint16_t*>(data);
    std::iota(words, words + kSize / sizeof(uint16_t), uint16_t(7));
  }));

  // The copy is recorded in the upload command buffer; lavapipe's device memory is host-visible,
  // so the buffer is read in place once the submission completed.
  device.SubmitAndRestart(GSDeviceVK::kWait);
  VkMemoryPropertyFlags properties = 0;
  vmaGetAllocationMemoryProperties(device.GetAllocator(), gpu_allocation, &properties);
  ASSERT_TRUE(properties & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT);
  void* data = nullptr;
  ASSERT_EQ(vmaMapMemory(device.GetAllocator(), gpu_allocation, &data), VK_SUCCESS);
  vmaInvalidateAllocation(device.GetAllocator(), gpu_allocation, 0, kSize);

  std::vector<uint16_t> expected(kSize / sizeof(uint16_t));
  std::iota(expected.begin(), expected.end(), uint16_t(7));
  EXPECT_EQ(std::memcmp(data, expected.data(), kSize), 0);
  vmaUnmapMemory(device.GetAllocator(), gpu_allocation);
  device.DeferBufferDestruction(gpu_buffer, gpu_allocation);
}

TEST_F(VulkanDeviceTest, RenderPassesAreCachedAndClearsTurnIntoLoads)
{
  GSDeviceVK& device = Device();
  const VkFormat depth = device.Features().stencil_buffer ? VK_FORMAT_D32_SFLOAT_S8_UINT : VK_FORMAT_D32_SFLOAT;
  const VkRenderPass clearing =
    device.GetRenderPass(VK_FORMAT_R8G8B8A8_UNORM, depth, VK_ATTACHMENT_LOAD_OP_CLEAR, VK_ATTACHMENT_STORE_OP_STORE,
                         VK_ATTACHMENT_LOAD_OP_CLEAR, VK_ATTACHMENT_STORE_OP_STORE, VK_ATTACHMENT_LOAD_OP_CLEAR,
                         VK_ATTACHMENT_STORE_OP_DONT_CARE);
  ASSERT_NE(clearing, VK_NULL_HANDLE);
  EXPECT_EQ(device.GetRenderPass(VK_FORMAT_R8G8B8A8_UNORM, depth, VK_ATTACHMENT_LOAD_OP_CLEAR,
                                 VK_ATTACHMENT_STORE_OP_STORE, VK_ATTACHMENT_LOAD_OP_CLEAR,
                                 VK_ATTACHMENT_STORE_OP_STORE, VK_ATTACHMENT_LOAD_OP_CLEAR,
                                 VK_ATTACHMENT_STORE_OP_DONT_CARE),
            clearing);

  const VkRenderPass loading =
    device.GetRenderPass(VK_FORMAT_R8G8B8A8_UNORM, depth, VK_ATTACHMENT_LOAD_OP_LOAD, VK_ATTACHMENT_STORE_OP_STORE,
                         VK_ATTACHMENT_LOAD_OP_LOAD, VK_ATTACHMENT_STORE_OP_STORE, VK_ATTACHMENT_LOAD_OP_LOAD,
                         VK_ATTACHMENT_STORE_OP_DONT_CARE);
  EXPECT_NE(loading, clearing);
  EXPECT_EQ(device.RenderPassWithoutClears(clearing), loading);
  EXPECT_EQ(device.RenderPassWithoutClears(loading), loading);
  const VkRenderPass unknown = reinterpret_cast<VkRenderPass>(uintptr_t(0x1234));
  EXPECT_EQ(device.RenderPassWithoutClears(unknown), unknown);

  // A clear that maps to a pass not made yet creates it: colour only, don't-care stencil.
  const VkRenderPass colour_clear = device.GetRenderPass(VK_FORMAT_R8_UNORM, VK_FORMAT_UNDEFINED,
                                                         VK_ATTACHMENT_LOAD_OP_CLEAR, VK_ATTACHMENT_STORE_OP_STORE);
  const VkRenderPass colour_load = device.RenderPassWithoutClears(colour_clear);
  EXPECT_NE(colour_load, colour_clear);
  EXPECT_EQ(device.GetRenderPass(VK_FORMAT_R8_UNORM, VK_FORMAT_UNDEFINED), colour_load);

  // Feedback-loop and depth-sampling passes and one without attachments are valid too.
  EXPECT_NE(device.GetRenderPass(VK_FORMAT_R8G8B8A8_UNORM, depth, VK_ATTACHMENT_LOAD_OP_LOAD,
                                 VK_ATTACHMENT_STORE_OP_STORE, VK_ATTACHMENT_LOAD_OP_LOAD,
                                 VK_ATTACHMENT_STORE_OP_STORE, VK_ATTACHMENT_LOAD_OP_DONT_CARE,
                                 VK_ATTACHMENT_STORE_OP_DONT_CARE, true, true),
            VK_NULL_HANDLE);
  EXPECT_NE(device.GetRenderPass(VK_FORMAT_UNDEFINED, VK_FORMAT_UNDEFINED, VK_ATTACHMENT_LOAD_OP_DONT_CARE,
                                 VK_ATTACHMENT_STORE_OP_DONT_CARE, VK_ATTACHMENT_LOAD_OP_DONT_CARE,
                                 VK_ATTACHMENT_STORE_OP_DONT_CARE),
            VK_NULL_HANDLE);
}

TEST_F(VulkanDeviceTest, ACommandBufferThatCannotEndIsNeverSubmitted)
{
  GSDeviceVK& device = Device();
  const AssertionPolicy policy = SetAssertionPolicy([](const char*) { return AssertionChoice::Ignore; });
  const PFN_vkEndCommandBuffer real_end = vkEndCommandBuffer;
  const PFN_vkQueueSubmit real_submit = vkQueueSubmit;
  s_submits = 0;
  vkEndCommandBuffer = FailingEnd;
  vkQueueSubmit = CountingFailingSubmit;

  device.SubmitAndRestart(GSDeviceVK::kWait);
  EXPECT_TRUE(device.IsDeviceLost());
  EXPECT_EQ(s_submits, 0);
  EXPECT_NE(m_log.Text().find("(SubmitCommandBuffer) vkEndCommandBuffer failed:  (-1: VK_ERROR_OUT_OF_HOST_MEMORY)"),
            std::string::npos)
    << m_log.Text();
  // Nothing is submitted after a loss.
  device.SubmitAndRestart(GSDeviceVK::kWait);
  EXPECT_EQ(s_submits, 0);

  vkEndCommandBuffer = real_end;
  vkQueueSubmit = real_submit;
  SetAssertionPolicy(policy);
}

TEST_F(VulkanDeviceTest, AFailedSubmissionLosesTheDeviceWithoutWaitingForIt)
{
  GSDeviceVK& device = Device();
  device.DeferCleanup([] {});
  const PFN_vkQueueSubmit real_submit = vkQueueSubmit;
  s_submits = 0;
  vkQueueSubmit = CountingFailingSubmit;

  // Waiting for a submission that never happened would never return.
  device.SubmitAndRestart(GSDeviceVK::kWait);
  EXPECT_TRUE(device.IsDeviceLost());
  EXPECT_EQ(s_submits, 1);
  device.WaitForCounter(1);
  EXPECT_EQ(device.CompletedFenceCounter(), 0u);
  device.SubmitAndRestart(GSDeviceVK::kWait);
  EXPECT_EQ(s_submits, 1);
  vkQueueSubmit = real_submit;
  EXPECT_NE(m_log.Text().find("(SubmitCommandBuffer) vkQueueSubmit failed:  (-2: VK_ERROR_OUT_OF_DEVICE_MEMORY)"),
            std::string::npos);
}
