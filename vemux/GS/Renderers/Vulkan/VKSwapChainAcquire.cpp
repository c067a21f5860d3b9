#include "vemux/GS/Renderers/Vulkan/VKSwapChain.h"

#include "common/Threading.h"
#include "vemux/GS/GSClock.h"
#include "vemux/GS/Renderers/Vulkan/GSDeviceVK.h"
#include "vemux/GS/Renderers/Vulkan/VKLoader.h"
#include "vemux/GS/Renderers/Vulkan/VKResult.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

// What the GS thread and the acquire thread share. One condition variable carries both the
// request and the result; every field but the thread is read and written under the mutex.
struct VKSwapChain::AcquireThreadState
{
  Threading::Thread thread;
  std::mutex mutex;
  std::condition_variable cv;
  bool request_pending = false;
  bool result_ready = false;
  std::atomic<bool> quit{false};
  VkSwapchainKHR request_swap_chain = VK_NULL_HANDLE;
  VkSemaphore request_semaphore = VK_NULL_HANDLE;
  uint32_t result_image_index = 0;
  VkResult result = VK_SUCCESS;
  uint64_t result_duration_ns = 0;
};

void VKSwapChain::AcquireThreadStateDeleter::operator()(AcquireThreadState* state) const
{
  delete state;
}

void VKSwapChain::AcquireThreadMain(AcquireThreadState* state, VkDevice device)
{
  std::unique_lock lock(state->mutex);
  for (;;)
  {
    state->cv.wait(lock, [state] { return state->request_pending || state->quit.load(); });
    if (state->quit.load())
      return;

    state->request_pending = false;
    const VkSwapchainKHR swap_chain = state->request_swap_chain;
    const VkSemaphore semaphore = state->request_semaphore;
    lock.unlock();

    uint32_t index = 0;
    const int64_t start = GSMonotonicNanoseconds();
    const VkResult result = vkAcquireNextImageKHR(device, swap_chain, UINT64_MAX, semaphore, VK_NULL_HANDLE, &index);
    const uint64_t duration = static_cast<uint64_t>(GSMonotonicNanoseconds() - start);

    lock.lock();
    state->result_image_index = index;
    state->result = result;
    state->result_duration_ns = duration;
    state->result_ready = true;
    state->cv.notify_all();
  }
}

VkResult VKSwapChain::AcquireNow()
{
  m_current_semaphore = (m_current_semaphore + 1) % static_cast<uint32_t>(m_semaphores.size());
  return vkAcquireNextImageKHR(GSDeviceVK::GetInstance()->GetDevice(), m_swap_chain, UINT64_MAX,
                               m_semaphores[m_current_semaphore].available, VK_NULL_HANDLE, &m_current_image);
}

void VKSwapChain::StartAcquireNextImage()
{
  WaitForAcquire();
  // At most one image is held at a time: a result not yet used stays the next image.
  if (m_swap_chain == VK_NULL_HANDLE || m_image_acquire_result.has_value())
    return;

  if (IsAsyncAcquireEnabled() && !m_acquire_thread)
  {
    m_acquire_thread.reset(new AcquireThreadState());
    AcquireThreadState* const state = m_acquire_thread.get();
    const VkDevice device = GSDeviceVK::GetInstance()->GetDevice();
    // A thread that cannot start leaves acquisition on this thread.
    if (!state->thread.Start([state, device] { AcquireThreadMain(state, device); }))
      m_acquire_thread.reset();
  }
  if (!m_acquire_thread)
  {
    m_image_acquire_result = AcquireNow();
    return;
  }

  m_current_semaphore = (m_current_semaphore + 1) % static_cast<uint32_t>(m_semaphores.size());
  {
    std::lock_guard lock(m_acquire_thread->mutex);
    m_acquire_thread->request_swap_chain = m_swap_chain;
    m_acquire_thread->request_semaphore = m_semaphores[m_current_semaphore].available;
    m_acquire_thread->result_ready = false;
    m_acquire_thread->request_pending = true;
  }
  m_acquire_thread->cv.notify_all();
  m_acquire_pending = true;
}

void VKSwapChain::WaitForAcquire()
{
  if (!m_acquire_pending)
    return;
  m_acquire_pending = false;
  std::unique_lock lock(m_acquire_thread->mutex);
  m_acquire_thread->cv.wait(lock, [this] { return m_acquire_thread->result_ready; });
  m_current_image = m_acquire_thread->result_image_index;
  m_image_acquire_result = m_acquire_thread->result;
}

VkResult VKSwapChain::AcquireNextImage()
{
  WaitForAcquire();
  if (m_image_acquire_result.has_value())
    return *m_image_acquire_result;
  if (m_swap_chain == VK_NULL_HANDLE)
    return VK_ERROR_SURFACE_LOST_KHR;
  m_image_acquire_result = AcquireNow();
  return *m_image_acquire_result;
}

void VKSwapChain::StopAcquireThread()
{
  WaitForAcquire();
  if (!m_acquire_thread)
    return;
  {
    std::lock_guard lock(m_acquire_thread->mutex);
    m_acquire_thread->quit.store(true);
  }
  m_acquire_thread->cv.notify_all();
  m_acquire_thread->thread.Join();
  m_acquire_thread.reset();
}

void VKSwapChain::ResetImageAcquireResult()
{
  WaitForAcquire();
  m_image_acquire_result.reset();
}

void VKSwapChain::ReleaseCurrentImage()
{
  WaitForAcquire();
  GSDeviceVK& device = *GSDeviceVK::GetInstance();
  const VKOptionalExtensions& oe = device.GetOptionalExtensions();
  const bool acquired = m_image_acquire_result.has_value() &&
                        (*m_image_acquire_result == VK_SUCCESS || *m_image_acquire_result == VK_SUBOPTIMAL_KHR);
  if (acquired && oe.swapchain_maintenance1)
  {
    device.WaitForDeviceIdle();
    VkReleaseSwapchainImagesInfoEXT info = {VK_STRUCTURE_TYPE_RELEASE_SWAPCHAIN_IMAGES_INFO_EXT};
    info.swapchain = m_swap_chain;
    info.imageIndexCount = 1;
    info.pImageIndices = &m_current_image;
    const PFN_vkReleaseSwapchainImagesKHR release =
      oe.swapchain_maintenance1_khr ? vkReleaseSwapchainImagesKHR : vkReleaseSwapchainImagesEXT;
    const VkResult res = release ? release(device.GetDevice(), &info) : VK_ERROR_EXTENSION_NOT_PRESENT;
    if (res != VK_SUCCESS)
      Vulkan::LogVulkanResult("ReleaseCurrentImage", res, "vkReleaseSwapchainImages() failed: ");
  }
  m_image_acquire_result.reset();
}
