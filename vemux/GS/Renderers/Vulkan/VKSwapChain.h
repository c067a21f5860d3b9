#pragma once

#include "vemux/GS/Renderers/Common/WindowInfo.h"

#include <vulkan/vulkan_core.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class GSTextureVK;
enum class GSVSyncMode : uint8_t;

// The swap chain on the host's window: the window's surface, the presentable images as textures,
// four pairs of semaphores used in turn, and the acquisition of the next image. After a frame is
// presented the next image is asked for on a thread of the swap chain's own, so that a blocking
// acquire overlaps with the next field; the GS thread then only collects the result. Every
// operation that uses, releases or destroys the swap chain first waits for an outstanding acquire.
// GS thread only.
class VKSwapChain
{
public:
  struct AcquireThreadState;
  struct AcquireThreadStateDeleter
  {
    void operator()(AcquireThreadState* state) const;
  };

  // The semaphores of one frame: the acquire signals the first, the rendering the second.
  struct SemaphorePair
  {
    VkSemaphore available = VK_NULL_HANDLE;
    VkSemaphore rendering_finished = VK_NULL_HANDLE;
  };

  ~VKSwapChain();
  VKSwapChain(const VKSwapChain&) = delete;
  VKSwapChain& operator=(const VKSwapChain&) = delete;

  // The surface of a native window; null without a message for a record without one.
  static VkSurfaceKHR CreateVulkanSurface(VkInstance instance, VkPhysicalDevice physical_device,
                                          const WindowInfo& wi);
  static void DestroyVulkanSurface(VkInstance instance, VkSurfaceKHR surface);

  // The present mode for the vsync mode among those the surface offers; the vsync mode is changed
  // to what the surface can do. Nothing when the surface's modes cannot be had.
  static std::optional<VkPresentModeKHR> SelectPresentMode(VkSurfaceKHR surface, GSVSyncMode* vsync_mode);
  static VkPresentModeKHR ChoosePresentMode(const std::vector<VkPresentModeKHR>& modes, GSVSyncMode* vsync_mode);
  // The first format offered, with sRGB formats read as their UNORM partners, in sRGB non-linear
  // colour space whatever the driver listed with it.
  static std::optional<VkSurfaceFormatKHR> SelectSurfaceFormat(VkSurfaceKHR surface);
  static VkSurfaceFormatKHR ChooseSurfaceFormat(const std::vector<VkSurfaceFormatKHR>& formats);
  // Three images for mailbox, two otherwise, within the surface's limits.
  static uint32_t ChooseImageCount(const VkSurfaceCapabilitiesKHR& caps, VkPresentModeKHR present_mode);
  // The surface's extent, or the window's when the surface leaves it to the swap chain.
  static VkExtent2D ChooseExtent(const VkSurfaceCapabilitiesKHR& caps, const WindowInfo& wi);
  static const char* PresentModeToString(VkPresentModeKHR mode);

  // Takes the surface; on failure it is destroyed with everything else and null is returned.
  static std::unique_ptr<VKSwapChain> Create(const WindowInfo& wi, VkSurfaceKHR surface,
                                             VkPresentModeKHR present_mode,
                                             std::optional<bool> exclusive_fullscreen_control);

  const WindowInfo& GetWindowInfo() const { return m_window_info; }
  VkSurfaceKHR GetSurface() const { return m_surface; }
  VkSwapchainKHR GetSwapChain() const { return m_swap_chain; }
  const VkSwapchainKHR* GetSwapChainPtr() const { return &m_swap_chain; }
  VkPresentModeKHR GetPresentMode() const { return m_present_mode; }
  uint32_t GetImageCount() const { return static_cast<uint32_t>(m_images.size()); }
  uint32_t GetCurrentImageIndex() const { return m_current_image; }
  const uint32_t* GetCurrentImageIndexPtr() const { return &m_current_image; }
  GSTextureVK* GetCurrentTexture() const { return m_images[m_current_image].get(); }
  const SemaphorePair& GetCurrentSemaphores() const { return m_semaphores[m_current_semaphore]; }
  // The images' Vulkan format; undefined when there are none.
  VkFormat GetTextureFormat() const;
  // Whether an image acquisition thread was started.
  bool HasAcquireThread() const { return m_acquire_thread != nullptr; }

  // The next image: an acquired result not yet used is returned as it is. Without a swap chain
  // the surface counts as lost.
  VkResult AcquireNextImage();
  // Asks for the image after a presented one, on the acquire thread unless present pacing is off.
  void StartAcquireNextImage();
  // Collects the outstanding acquire, if any.
  void WaitForAcquire();
  // Gives back an acquired image that will not be presented.
  void ReleaseCurrentImage();
  void ResetImageAcquireResult();

  // Width and height 0 take the surface's size. On failure no swap chain is left.
  bool ResizeSwapChain(uint32_t width, uint32_t height, float scale);
  bool SetPresentMode(VkPresentModeKHR present_mode);
  // Replaces the surface with one for the new window, and the swap chain with it.
  bool RecreateSurface(const WindowInfo& new_wi);

  // Whether image acquisition runs on its own thread: on unless ZELT_VEMUX_GS_PRESENT_PACING
  // starts with '0'. Read once.
  static bool IsAsyncAcquireEnabled();

private:
  VKSwapChain(const WindowInfo& wi, VkSurfaceKHR surface, VkPresentModeKHR present_mode,
              std::optional<bool> exclusive_fullscreen_control);

  bool CreateSwapChain();
  bool CreateSemaphores();
  void DestroySwapChainImages();
  void DestroySwapChain();
  // Advances to the next semaphore pair and acquires into the current image index.
  VkResult AcquireNow();
  void StopAcquireThread();
  static void AcquireThreadMain(AcquireThreadState* state, VkDevice device);

  WindowInfo m_window_info;
  VkSurfaceKHR m_surface = VK_NULL_HANDLE;
  VkSwapchainKHR m_swap_chain = VK_NULL_HANDLE;
  std::vector<std::unique_ptr<GSTextureVK>> m_images;
  std::array<SemaphorePair, 4> m_semaphores = {};
  uint32_t m_current_image = 0;
  uint32_t m_current_semaphore = 0;
  VkPresentModeKHR m_present_mode = VK_PRESENT_MODE_IMMEDIATE_KHR;
  std::optional<VkResult> m_image_acquire_result;
  std::unique_ptr<AcquireThreadState, AcquireThreadStateDeleter> m_acquire_thread;
  bool m_acquire_pending = false;
  std::optional<bool> m_exclusive_fullscreen_control;
};
