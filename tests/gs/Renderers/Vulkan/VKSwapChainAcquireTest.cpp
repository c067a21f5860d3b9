// The swap chain's image acquisition between the GS thread and its acquire thread, on a scripted
// driver whose acquire blocks until the test lets it finish. Also run under ThreadSanitizer.
#include "vemux/GS/Renderers/Vulkan/GSDeviceVK.h"
#include "vemux/GS/Renderers/Vulkan/VKLoader.h"
#include "vemux/GS/Renderers/Vulkan/VKSwapChain.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t kImageCount = 3;

// What the scripted driver was asked, and the gate its acquire waits at.
struct Driver
{
  std::atomic<bool> acquire_may_finish{true};
  std::atomic<bool> acquiring{false};
  std::atomic<int> acquires{0};
  std::atomic<int> destroyed_while_acquiring{0};
  std::atomic<int> live_semaphores{0};
  std::atomic<uint64_t> next_handle{0x1000};
  std::mutex mutex;
  std::vector<std::thread::id> acquire_threads;
  std::vector<VkSemaphore> acquire_semaphores;
  std::vector<VkResult> results; // by acquire number; success past the end
};
Driver* s_driver = nullptr;

template <typename Handle>
Handle NewHandle()
{
  return reinterpret_cast<Handle>(s_driver->next_handle.fetch_add(8));
}

void NoteDestroy()
{
  if (s_driver->acquiring.load())
    s_driver->destroyed_while_acquiring.fetch_add(1);
}

VKAPI_ATTR VkResult VKAPI_CALL Formats(VkPhysicalDevice, VkSurfaceKHR, uint32_t* count, VkSurfaceFormatKHR* formats)
{
  if (formats)
    formats[0] = {VK_FORMAT_B8G8R8A8_SRGB, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR};
  *count = 1;
  return VK_SUCCESS;
}

VKAPI_ATTR VkResult VKAPI_CALL Capabilities(VkPhysicalDevice, VkSurfaceKHR, VkSurfaceCapabilitiesKHR* caps)
{
  *caps = {};
  caps->minImageCount = kImageCount;
  caps->currentExtent = {64, 32};
  caps->minImageExtent = {1, 1};
  caps->maxImageExtent = {4096, 4096};
  caps->supportedTransforms = VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR;
  caps->currentTransform = VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR;
  caps->supportedCompositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
  caps->supportedUsageFlags = VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
  return VK_SUCCESS;
}

VKAPI_ATTR VkResult VKAPI_CALL CreateSwapChain(VkDevice, const VkSwapchainCreateInfoKHR*,
                                               const VkAllocationCallbacks*, VkSwapchainKHR* swap_chain)
{
  *swap_chain = NewHandle<VkSwapchainKHR>();
  return VK_SUCCESS;
}

VKAPI_ATTR VkResult VKAPI_CALL SwapChainImages(VkDevice, VkSwapchainKHR, uint32_t* count, VkImage* images)
{
  if (images)
  {
    for (uint32_t i = 0; i < kImageCount; i++)
      images[i] = NewHandle<VkImage>();
  }
  *count = kImageCount;
  return VK_SUCCESS;
}

VKAPI_ATTR VkResult VKAPI_CALL CreateImageView(VkDevice, const VkImageViewCreateInfo*,
                                               const VkAllocationCallbacks*, VkImageView* view)
{
  *view = NewHandle<VkImageView>();
  return VK_SUCCESS;
}

VKAPI_ATTR VkResult VKAPI_CALL CreateSemaphore(VkDevice, const VkSemaphoreCreateInfo*,
                                               const VkAllocationCallbacks*, VkSemaphore* semaphore)
{
  *semaphore = NewHandle<VkSemaphore>();
  s_driver->live_semaphores.fetch_add(1);
  return VK_SUCCESS;
}

VKAPI_ATTR void VKAPI_CALL DestroySemaphore(VkDevice, VkSemaphore, const VkAllocationCallbacks*)
{
  NoteDestroy();
  s_driver->live_semaphores.fetch_sub(1);
}

VKAPI_ATTR void VKAPI_CALL DestroyImageView(VkDevice, VkImageView, const VkAllocationCallbacks*)
{
  NoteDestroy();
}

VKAPI_ATTR void VKAPI_CALL DestroySwapChain(VkDevice, VkSwapchainKHR, const VkAllocationCallbacks*)
{
  NoteDestroy();
}

VKAPI_ATTR void VKAPI_CALL DestroySurface(VkInstance, VkSurfaceKHR, const VkAllocationCallbacks*)
{
  NoteDestroy();
}

VKAPI_ATTR VkResult VKAPI_CALL Acquire(VkDevice, VkSwapchainKHR, uint64_t, VkSemaphore semaphore, VkFence,
                                       uint32_t* index)
{
  s_driver->acquiring.store(true);
  while (!s_driver->acquire_may_finish.load())
    std::this_thread::yield();
  const int number = s_driver->acquires.fetch_add(1);
  VkResult result = VK_SUCCESS;
  {
    std::lock_guard lock(s_driver->mutex);
    s_driver->acquire_threads.push_back(std::this_thread::get_id());
    s_driver->acquire_semaphores.push_back(semaphore);
    if (static_cast<size_t>(number) < s_driver->results.size())
      result = s_driver->results[static_cast<size_t>(number)];
  }
  *index = static_cast<uint32_t>(number) % kImageCount;
  s_driver->acquiring.store(false);
  return result;
}

class VKSwapChainAcquire : public ::testing::Test
{
protected:
  void SetUp() override
  {
    s_driver = &m_driver;
    m_saved = {vkGetPhysicalDeviceSurfaceFormatsKHR, vkGetPhysicalDeviceSurfaceCapabilitiesKHR, vkCreateSwapchainKHR,
               vkGetSwapchainImagesKHR, vkCreateImageView, vkCreateSemaphore, vkDestroySemaphore, vkDestroyImageView,
               vkDestroySwapchainKHR, vkDestroySurfaceKHR, vkAcquireNextImageKHR};
    vkGetPhysicalDeviceSurfaceFormatsKHR = Formats;
    vkGetPhysicalDeviceSurfaceCapabilitiesKHR = Capabilities;
    vkCreateSwapchainKHR = CreateSwapChain;
    vkGetSwapchainImagesKHR = SwapChainImages;
    vkCreateImageView = CreateImageView;
    vkCreateSemaphore = CreateSemaphore;
    vkDestroySemaphore = DestroySemaphore;
    vkDestroyImageView = DestroyImageView;
    vkDestroySwapchainKHR = DestroySwapChain;
    vkDestroySurfaceKHR = DestroySurface;
    vkAcquireNextImageKHR = Acquire;
    g_active_gs_device = &m_device;

    WindowInfo wi;
    wi.type = WindowInfo::Type::NativeWindow;
    m_swap_chain = VKSwapChain::Create(wi, NewHandle<VkSurfaceKHR>(), VK_PRESENT_MODE_FIFO_KHR, std::nullopt);
    ASSERT_NE(m_swap_chain, nullptr);
  }

  void TearDown() override
  {
    m_swap_chain.reset();
    EXPECT_EQ(m_driver.live_semaphores.load(), 0);
    vkGetPhysicalDeviceSurfaceFormatsKHR = m_saved.formats;
    vkGetPhysicalDeviceSurfaceCapabilitiesKHR = m_saved.capabilities;
    vkCreateSwapchainKHR = m_saved.create_swap_chain;
    vkGetSwapchainImagesKHR = m_saved.images;
    vkCreateImageView = m_saved.create_view;
    vkCreateSemaphore = m_saved.create_semaphore;
    vkDestroySemaphore = m_saved.destroy_semaphore;
    vkDestroyImageView = m_saved.destroy_view;
    vkDestroySwapchainKHR = m_saved.destroy_swap_chain;
    vkDestroySurfaceKHR = m_saved.destroy_surface;
    vkAcquireNextImageKHR = m_saved.acquire;
    g_active_gs_device = nullptr;
    s_driver = nullptr;
  }

  struct Saved
  {
    PFN_vkGetPhysicalDeviceSurfaceFormatsKHR formats;
    PFN_vkGetPhysicalDeviceSurfaceCapabilitiesKHR capabilities;
    PFN_vkCreateSwapchainKHR create_swap_chain;
    PFN_vkGetSwapchainImagesKHR images;
    PFN_vkCreateImageView create_view;
    PFN_vkCreateSemaphore create_semaphore;
    PFN_vkDestroySemaphore destroy_semaphore;
    PFN_vkDestroyImageView destroy_view;
    PFN_vkDestroySwapchainKHR destroy_swap_chain;
    PFN_vkDestroySurfaceKHR destroy_surface;
    PFN_vkAcquireNextImageKHR acquire;
  };

  Driver m_driver;
  Saved m_saved = {};
  GSDeviceVK m_device; // never opened: the swap chain only asks it for handles
  std::unique_ptr<VKSwapChain> m_swap_chain;
};

} // namespace

TEST_F(VKSwapChainAcquire, ImagesAreAcquiredInTurnOnTheAcquireThreadWithTheNextSemaphore)
{
  VKSwapChain& swap_chain = *m_swap_chain;
  EXPECT_EQ(swap_chain.GetImageCount(), kImageCount);
  EXPECT_EQ(swap_chain.GetTextureFormat(), VK_FORMAT_B8G8R8A8_UNORM);
  m_driver.results = {VK_SUCCESS, VK_SUBOPTIMAL_KHR, VK_SUCCESS};

  for (uint32_t frame = 0; frame < 3; frame++)
  {
    swap_chain.StartAcquireNextImage();
    const VkResult expected = m_driver.results[frame];
    EXPECT_EQ(swap_chain.AcquireNextImage(), expected);
    // An image not yet presented is the next image again, without another acquire.
    EXPECT_EQ(swap_chain.AcquireNextImage(), expected);
    swap_chain.StartAcquireNextImage();
    EXPECT_EQ(m_driver.acquires.load(), static_cast<int>(frame) + 1);
    EXPECT_EQ(swap_chain.GetCurrentImageIndex(), frame % kImageCount);
    {
      std::lock_guard lock(m_driver.mutex);
      EXPECT_EQ(m_driver.acquire_semaphores.back(), swap_chain.GetCurrentSemaphores().available);
      EXPECT_NE(m_driver.acquire_threads.back(), std::this_thread::get_id());
    }
    swap_chain.ResetImageAcquireResult();
  }
  EXPECT_TRUE(swap_chain.HasAcquireThread());

  // The four semaphore pairs are used in turn.
  std::lock_guard lock(m_driver.mutex);
  EXPECT_NE(m_driver.acquire_semaphores[0], m_driver.acquire_semaphores[1]);
  EXPECT_NE(m_driver.acquire_semaphores[1], m_driver.acquire_semaphores[2]);
}

TEST_F(VKSwapChainAcquire, DestroyingWaitsForTheOutstandingAcquireFirst)
{
  m_driver.acquire_may_finish.store(false);
  m_swap_chain->StartAcquireNextImage();
  // Let the acquire finish a while after the destruction has begun.
  std::thread gate([this] {
    while (!m_driver.acquiring.load())
      std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    m_driver.acquire_may_finish.store(true);
  });
  m_swap_chain.reset();
  gate.join();
  EXPECT_EQ(m_driver.acquires.load(), 1);
  EXPECT_EQ(m_driver.destroyed_while_acquiring.load(), 0);
}

TEST_F(VKSwapChainAcquire, WithoutASwapChainTheSurfaceCountsAsLost)
{
  m_swap_chain->StartAcquireNextImage();
  // A re-creation for a record without a window collects the acquire and leaves nothing.
  EXPECT_FALSE(m_swap_chain->RecreateSurface(WindowInfo{}));
  EXPECT_EQ(m_driver.destroyed_while_acquiring.load(), 0);
  EXPECT_EQ(m_swap_chain->AcquireNextImage(), VK_ERROR_SURFACE_LOST_KHR);
  m_swap_chain->StartAcquireNextImage();
  EXPECT_EQ(m_driver.acquires.load(), 1);
}
