#pragma once

#include "vemux/GS/Renderers/Common/GSAdapterEntry.h"
#include "vemux/GS/Renderers/Common/GSVSyncMode.h"
#include "vemux/GS/Renderers/Common/WindowInfo.h"
#include "vemux/GS/Renderers/Vulkan/VKStreamBuffer.h"

#include <vulkan/vulkan_core.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

typedef struct VmaAllocator_T* VmaAllocator;
typedef struct VmaAllocation_T* VmaAllocation;
class GSTextureVK;
class VKSwapChain;
enum class GSTextureFormat : uint8_t;

// Held while a Vulkan device is created or closed and while the GPUs are listed, since the
// listing may load and unload the Vulkan loader module.
extern std::mutex g_vulkan_setup_mutex;

// Set when the last submission's present succeeded (or was suboptimal).
extern bool g_vk_present_succeeded;

// The optional Vulkan extensions in use. The instance decides only the swap-chain maintenance
// flags; the device decides the rest and clears what the driver does not really offer.
struct VKOptionalExtensions
{
  bool provoking_vertex : 1 = false;
  bool memory_budget : 1 = false;
  bool calibrated_timestamps : 1 = false;
  bool rasterization_order_attachment_access : 1 = false;
  bool full_screen_exclusive : 1 = false;
  bool line_rasterization : 1 = false;
  bool swapchain_maintenance1 : 1 = false;
  bool swapchain_maintenance1_khr : 1 = false;
  bool driver_properties : 1 = false;
  bool shader_non_semantic_info : 1 = false;
  bool attachment_feedback_loop_layout : 1 = false;
  bool fragment_shader_interlock : 1 = false;
};


// A render pass by its attachments and operations: colour format bits 0-7 (0: none), depth
// format bits 8-15 (0: none), colour load op 16-17, colour store op 18, depth load op 19-20,
// depth store op 21, stencil load op 22-23, stencil store op 24, colour feedback loop 25, depth
// sampling 26. Load ops: 0 load, 1 clear, 2 don't care; store ops: 0 store, 1 don't care.
using VKRenderPassKey = uint32_t;

// The Vulkan GPU device.
class GSDeviceVK
{
public:
  // The capability flags every GS device reports, in record order.
  struct FeatureSupport
  {
    bool amd_adapter : 1 = false;
    bool vs_expand : 1 = false;
    bool primitive_id : 1 = false;
    bool texture_barrier : 1 = false;
    bool copy_barrier : 1 = false;
    bool provoking_vertex_last : 1 = false;
    bool hw_point_expand : 1 = false;
    bool hw_line_expand : 1 = false;
    bool prefer_new_textures : 1 = false;
    bool bc1to3_textures : 1 = false;
    bool bc7_textures : 1 = false;
    bool framebuffer_fetch : 1 = false;
    bool stencil_buffer : 1 = false;
    bool cas_sharpening : 1 = false;
    bool test_and_sample_depth : 1 = false;
    bool depth_feedback : 1 = false;
    bool hw_aa1 : 1 = false;
    bool rasterizer_ordered_views : 1 = false;
  };

  // The number of command buffer slots used round-robin.
  static constexpr uint32_t kNumCommandBuffers = 3;

  struct GPUListEntry
  {
    VkPhysicalDevice physical_device;
    GSAdapterEntry adapter;
  };
  using GPUList = std::vector<GPUListEntry>;

  // What the listing reads of one physical device.
  struct GPUFacts
  {
    std::string name;
    uint32_t api_version = 0;
    VkResult extensions_result = VK_SUCCESS; // of counting the device extensions
    bool has_push_descriptor = false;
    uint32_t max_image_dimension_2d = 0;
    uint32_t max_framebuffer_width = 0;
  };

  // The queue families chosen for a device; a family index equal to the family count means
  // none. The spin family runs the readback spin; its second-queue choice asks for a second
  // queue of a family that also draws or presents.
  struct QueueFamilyChoice
  {
    uint32_t family_count;
    uint32_t graphics_family;
    uint32_t present_family;
    uint32_t spin_family;
    bool spin_on_second_queue = false;
  };

  // One command buffer slot: the upload buffer [0] runs before the draw buffer [1] of the same
  // submission; the fence was created signalled.
  struct CommandBufferSlot
  {
    VkCommandPool command_pool = VK_NULL_HANDLE;
    std::array<VkCommandBuffer, 2> command_buffers = {};
    VkFence fence = VK_NULL_HANDLE;
    uint64_t fence_counter = 0;
    int32_t spin_id = -1;
    uint32_t submit_time = 0;
    bool init_buffer_used = false;
    // Whether the fence belongs to a submission since the slot was last activated.
    bool submitted = false;
    bool timestamp_written = false;
    // 0 idle, 1 running, 2 ended and not yet read.
    int32_t stats_query_state = 0;
    std::vector<std::function<void()>> cleanup_resources;
  };

  GSDeviceVK();
  ~GSDeviceVK();
  GSDeviceVK(const GSDeviceVK&) = delete;
  GSDeviceVK& operator=(const GSDeviceVK&) = delete;

  // The open Vulkan device, null when none is open.
  static GSDeviceVK* GetInstance();

  // ---- Instance, GPU list and device creation ----------------------------------------------

  // Asks the loader for the instance extensions and chooses among them.
  static bool SelectInstanceExtensions(std::vector<const char*>* extension_list, const WindowInfo& wi,
                                       VKOptionalExtensions* oe, bool enable_debug_utils);
  // The choice itself: appends the extensions to enable; false when a required one is missing.
  static bool ChooseInstanceExtensions(const std::vector<VkExtensionProperties>& available,
                                       std::vector<const char*>* extension_list, const WindowInfo& wi,
                                       VKOptionalExtensions* oe, bool enable_debug_utils);
  // Needs the module-level entry points. Null on failure.
  static VkInstance CreateVulkanInstance(const WindowInfo& wi, VKOptionalExtensions* oe, bool enable_debug_utils,
                                         bool enable_validation_layer);

  // The usable GPUs of the instance in the driver's order. Needs the instance-level entry points.
  static GPUList EnumerateGPUs(VkInstance instance);
  // The same list, on the open device's instance when a device is open, else loading the Vulkan
  // module and a temporary instance for the call.
  static GPUList EnumerateGPUsWithLoader();
  static std::vector<GSAdapterEntry> GetAdapterList();
  // Appends the GPU unless it is unusable (which is logged), named so that no two entries share
  // a name: identical GPUs named N list as N, "N (2)", "N (3)", ...
  static void AppendUsableGPU(GPUList* list, VkPhysicalDevice physical_device, const GPUFacts& facts);
  // Names the instance the GPU listing may use while this device is open (null: none). Called
  // with g_vulkan_setup_mutex held.
  static void PublishOpenInstance(VkInstance instance);

  // The entry the adapter setting names: the first for an empty setting or "(Default)", else the
  // entry of exactly that name, else (with a warning) the first. The list is not empty.
  static size_t ChooseGPU(const GPUList& gpus, const std::string& adapter);
  // Loads Vulkan, creates the instance, chooses the GPU, creates the logical device, the memory
  // allocator, the descriptor and query pools and the command buffers. Failures are reported;
  // what was made stays for CloseDevice to release.
  bool CreateInstanceAndDevice();
  // Raises the limits the back end relies on to the least it needs.
  static void RaiseDeviceLimits(VkPhysicalDeviceLimits* limits);
  // Logs a debug report at the level its severity asks; never aborts the call.
  static VkBool32 VKAPI_PTR DebugMessengerCallback(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                                   VkDebugUtilsMessageTypeFlagsEXT types,
                                                   const VkDebugUtilsMessengerCallbackDataEXT* data, void* user_data);

  bool SelectDeviceExtensions(std::vector<const char*>* extension_list, bool has_surface);
  // The choice itself over the offered device extensions; sets or clears the extension flags.
  static bool ChooseDeviceExtensions(const std::vector<VkExtensionProperties>& available,
                                     std::vector<const char*>* extension_list, bool has_surface,
                                     VKOptionalExtensions* oe);
  // Graphics and present families (present only with a surface, `can_present` telling which
  // family can present to it) and the readback spin family.
  static QueueFamilyChoice ChooseQueueFamilies(const std::vector<VkQueueFamilyProperties>& families,
                                               const std::vector<bool>* can_present);
  // The queue create infos for a choice; priorities point into `priorities`.
  static std::vector<VkDeviceQueueCreateInfo> MakeQueueCreateInfos(const QueueFamilyChoice& choice,
                                                                   bool has_surface,
                                                                   const std::array<float, 2>& priorities);
  bool CreateDevice(VkSurfaceKHR surface, bool enable_validation_layer);
  bool VerifyOptionalFeatures();

  // The feature records of the optional extensions that have one.
  struct OptionalFeatureRecords
  {
    VkPhysicalDeviceProvokingVertexFeaturesEXT provoking_vertex = {
      VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROVOKING_VERTEX_FEATURES_EXT};
    VkPhysicalDeviceLineRasterizationFeaturesEXT line_rasterization = {
      VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_LINE_RASTERIZATION_FEATURES_EXT};
    VkPhysicalDeviceRasterizationOrderAttachmentAccessFeaturesEXT order = {
      VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_RASTERIZATION_ORDER_ATTACHMENT_ACCESS_FEATURES_EXT};
    VkPhysicalDeviceAttachmentFeedbackLoopLayoutFeaturesEXT feedback_loop = {
      VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ATTACHMENT_FEEDBACK_LOOP_LAYOUT_FEATURES_EXT};
    VkPhysicalDeviceSwapchainMaintenance1FeaturesEXT maintenance = {
      VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SWAPCHAIN_MAINTENANCE_1_FEATURES_EXT};
    VkPhysicalDeviceFragmentShaderInterlockFeaturesEXT interlock = {
      VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FRAGMENT_SHADER_INTERLOCK_FEATURES_EXT};

    // Links the records of the extensions in use behind `base`; with `request`, each asks for the
    // one feature its extension is used for.
    void Chain(void* base, const VKOptionalExtensions& oe, bool request);
  };
  // What VerifyOptionalFeatures decides from the queried records; false when the push
  // descriptors do not suffice.
  static bool CheckOptionalFeatures(VKOptionalExtensions* oe, const OptionalFeatureRecords& features,
                                    uint32_t max_push_descriptors, const std::vector<VkTimeDomainEXT>& time_domains,
                                    VkTimeDomainEXT* host_time_domain);

  bool CreateAllocator();
  // Under the debug device, the small device-local host-visible heaps are kept out of use.
  // Returns the per-heap limits and whether any heap was limited.
  static bool ComputeDebugHeapLimits(const VkPhysicalDeviceMemoryProperties& memory,
                                     std::array<VkDeviceSize, VK_MAX_MEMORY_HEAPS>* limits);

  // What the capability flags are decided from: the enabled core features, the device limits,
  // the extensions in use and the optimal-tiling features of a format.
  using FormatFeatureQuery = std::function<VkFormatFeatureFlags(VkFormat format)>;
  struct CapabilityFacts
  {
    VkPhysicalDeviceFeatures features;
    VkPhysicalDeviceLimits limits;
    VKOptionalExtensions extensions;
    FormatFeatureQuery optimal_tiling_features;
  };
  bool DetermineCapabilities();
  // The decision itself, with the GS options; false (reported) when a required texture format
  // lacks a feature.
  static bool ChooseCapabilities(const CapabilityFacts& facts, FeatureSupport* features);

  // Where the device posts keyed on-screen messages; the on-screen message layer installs it.
  // The message is logged as "OSD [key]: text" by the poster, or here when none is installed.
  using OSDMessagePoster = void (*)(std::string_view key, std::string_view text, float seconds);
  static void SetOSDMessagePoster(OSDMessagePoster poster);
  static void QueueKeyedOSDMessage(std::string_view key, std::string_view text, float seconds);

  // ---- Command buffers, submission and deferred destruction --------------------------------

  bool CreateCommandBuffers();
  void ActivateCommandBuffer(uint32_t index);
  // Submits the current slot; with a swap chain, the rendering waits for its current image and the
  // image is presented.
  void SubmitCommandBuffer(VKSwapChain* present_swap_chain = nullptr);
  // Wait modes of SubmitAndRestart.
  enum WaitMode : uint32_t
  {
    kNoWait = 0,
    kWait = 1,
    kSpinThenWait = 2,
  };
  void SubmitAndRestart(uint32_t wait_mode);
  void WaitForCommandBufferCompletion(uint32_t index);
  // Returns when the command buffer with this counter has completed; the counter must belong to
  // a submitted command buffer.
  void WaitForCounter(uint64_t counter);
  void PollCompletedWork();
  void CommandBufferCompleted(uint32_t index);
  void WaitForDeviceIdle();

  // The current slot's upload command buffer, begun on first request.
  VkCommandBuffer UploadCommandBuffer();
  VkCommandBuffer CurrentCommandBuffer() const { return m_current_command_buffer; }
  uint64_t CurrentFenceCounter() const { return m_frame_resources[m_current_frame].fence_counter; }
  uint64_t CompletedFenceCounter() const { return m_completed_fence_counter; }
  uint32_t CurrentCommandBufferIndex() const { return m_current_frame; }
  bool IsDeviceLost() const { return m_device_is_lost; }

  // Runs `cleanup` once the command buffer being recorded now has completed on the GPU.
  void DeferCleanup(std::function<void()> cleanup);
  void DeferBufferDestruction(VkBuffer buffer, VmaAllocation allocation);
  void DeferFramebufferDestruction(VkFramebuffer framebuffer);
  void DeferImageDestruction(VkImage image, VmaAllocation allocation);
  void DeferImageViewDestruction(VkImageView view);

  bool CreateGlobalDescriptorPool();

  VkRenderPass GetRenderPass(VkFormat color_format, VkFormat depth_format,
                             VkAttachmentLoadOp color_load_op = VK_ATTACHMENT_LOAD_OP_LOAD,
                             VkAttachmentStoreOp color_store_op = VK_ATTACHMENT_STORE_OP_STORE,
                             VkAttachmentLoadOp depth_load_op = VK_ATTACHMENT_LOAD_OP_LOAD,
                             VkAttachmentStoreOp depth_store_op = VK_ATTACHMENT_STORE_OP_STORE,
                             VkAttachmentLoadOp stencil_load_op = VK_ATTACHMENT_LOAD_OP_DONT_CARE,
                             VkAttachmentStoreOp stencil_store_op = VK_ATTACHMENT_STORE_OP_DONT_CARE,
                             bool color_feedback_loop = false, bool depth_sampling = false);
  static VKRenderPassKey MakeRenderPassKey(VkFormat color_format, VkFormat depth_format,
                                           VkAttachmentLoadOp color_load_op, VkAttachmentStoreOp color_store_op,
                                           VkAttachmentLoadOp depth_load_op, VkAttachmentStoreOp depth_store_op,
                                           VkAttachmentLoadOp stencil_load_op, VkAttachmentStoreOp stencil_store_op,
                                           bool color_feedback_loop, bool depth_sampling);
  VkRenderPass GetRenderPassForKey(VKRenderPassKey key);
  VkRenderPass CreateCachedRenderPass(VKRenderPassKey key);
  VkRenderPass RenderPassWithoutClears(VkRenderPass render_pass);
  // Whether ATTACHMENT_FEEDBACK_LOOP_OPTIMAL_EXT is the layout of feedback loops.
  bool UseFeedbackLoopLayout() const;

  // Uploads `size` bytes that `fill` writes into a new GPU index buffer, through a staging
  // buffer copied in the upload command buffer.
  bool AllocatePreinitializedGPUBuffer(uint32_t size, VkBuffer* buffer, VmaAllocation* allocation,
                                       const std::function<void(void*)>& fill);

  // ---- Recording state the textures rely on ------------------------------------------------

  // The Vulkan format of a texture format on this device.
  VkFormat NativeFormatOf(GSTextureFormat format) const;
  // The ring through which texture data is uploaded.
  VKStreamBuffer& GetTextureUploadBuffer() { return m_texture_stream_buffer; }
  // Makes the device forget a texture that is being destroyed wherever it is bound.
  void UnbindTexture(GSTextureVK* texture);

  bool IsInRenderPass() const { return m_current_render_pass != VK_NULL_HANDLE; }
  // Ends the tracked render pass, if one is open.
  void EndRenderPass();
  // Tracks a render pass begun by the caller on the current command buffer.
  void TrackRenderPass(VkRenderPass render_pass) { m_current_render_pass = render_pass; }
  bool IsInPresentRenderPass() const { return m_in_present_render_pass; }
  // Ends the open render pass and submits; with `wait`, waits (spinning on the CPU when the
  // options ask for it).
  void ExecuteCommandBuffer(bool wait);
  void ExecuteCommandBufferFormatted(bool wait, const char* format, ...) __attribute__((format(printf, 3, 4)));
  // Submits and waits before the CPU reads GPU results.
  void ExecuteCommandBufferForReadback();

  // ---- Device facts ------------------------------------------------------------------------

  VkInstance GetVulkanInstance() const { return m_instance; }
  VkPhysicalDevice GetPhysicalDevice() const { return m_physical_device; }
  VkDevice GetDevice() const { return m_device; }
  VmaAllocator GetAllocator() const { return m_allocator; }
  VkQueue GetGraphicsQueue() const { return m_graphics_queue; }
  uint32_t GetGraphicsQueueFamilyIndex() const { return m_graphics_queue_family_index; }
  VkQueue GetPresentQueue() const { return m_present_queue; }
  uint32_t GetPresentQueueFamilyIndex() const { return m_present_queue_family_index; }
  const VkPhysicalDeviceProperties& GetDeviceProperties() const { return m_device_properties; }
  const VkPhysicalDeviceLimits& GetDeviceLimits() const { return m_device_properties.limits; }
  const VkPhysicalDeviceFeatures& GetEnabledFeatures() const { return m_device_features; }
  const VKOptionalExtensions& GetOptionalExtensions() const { return m_optional_extensions; }
  const FeatureSupport& Features() const { return m_features; }
  uint32_t GetMaxTextureSize() const { return m_max_texture_size; }
  uint32_t GetMaxFramebufferWidth() const { return m_max_framebuffer_width; }
  uint32_t GetMaxFramebufferHeight() const { return m_max_framebuffer_height; }
  const std::string& GetName() const { return m_name; }
  const WindowInfo& GetWindowInfo() const { return m_window_info; }
  bool IsGPUTimingSupported() const { return m_gpu_timing_supported; }
  bool IsReadbackSpinSupported() const { return m_spin_supported; }
  bool IsSpinOnGraphicsQueue() const { return m_spin_queue_is_graphics_queue; }
  uint32_t GetSpinQueueFamilyIndex() const { return m_spin_queue_family_index; }
  VkQueue GetSpinQueue() const { return m_spin_queue; }
  VkQueryPool GetTimestampQueryPool() const { return m_timestamp_query_pool; }

  // Releases what CreateInstanceAndDevice made, in order, and unloads the Vulkan module.
  void CloseDevice();

  // ---- Presentation ------------------------------------------------------------------------

  // The swap chain on the window; null for a device without one.
  VKSwapChain* GetSwapChain() const { return m_swap_chain.get(); }
  // Whether the last present found the swap chain out of date.
  bool IsSwapChainResizePending() const { return m_resize_swap_chain; }
  // The vsync mode the swap chain's present mode is chosen for; the next swap chain is made for it.
  void SetVSyncMode(GSVSyncMode mode, bool allow_present_throttle);
  GSVSyncMode GetVSyncMode() const { return m_vsync_mode; }
  // Clears the next image to black and presents it.
  void PresentBlankFrame();

private:
  bool ObtainRenderWindow();
  // Ends a command buffer for submission; a failure loses the device.
  bool EndCommandBuffer(VkCommandBuffer command_buffer);
  bool EnableDebugUtils();
  // Destroys the command buffers with their pending deferred destructions, the pools, the
  // render-pass cache and the allocator.
  void ReleaseDeviceObjects();
  void DestroyCommandBuffers();
  // The present step of a submission: presents the current image and starts acquiring the next.
  void PresentSwapChainImage(VKSwapChain* swap_chain);

  // Window, name and capabilities as every GS device keeps them.
  WindowInfo m_window_info;
  std::string m_name = "Unknown";
  FeatureSupport m_features;
  uint32_t m_max_texture_size = 0;

  // Vulkan core.
  VkInstance m_instance = VK_NULL_HANDLE;
  VkPhysicalDevice m_physical_device = VK_NULL_HANDLE;
  VkDevice m_device = VK_NULL_HANDLE;
  VmaAllocator m_allocator = nullptr;
  VkDebugUtilsMessengerEXT m_debug_messenger = VK_NULL_HANDLE;
  VkPhysicalDeviceProperties m_device_properties = {};
  VkPhysicalDeviceFeatures m_device_features = {};
  VkPhysicalDeviceDriverProperties m_device_driver_properties = {};
  VKOptionalExtensions m_optional_extensions;
  bool m_debug_device = false;
  VkQueue m_graphics_queue = VK_NULL_HANDLE;
  VkQueue m_present_queue = VK_NULL_HANDLE;
  uint32_t m_graphics_queue_family_index = 0;
  uint32_t m_present_queue_family_index = 0;
  uint32_t m_max_framebuffer_width = 0;
  uint32_t m_max_framebuffer_height = 0;

  // Command submission.
  std::array<CommandBufferSlot, kNumCommandBuffers> m_frame_resources;
  uint64_t m_next_fence_counter = 1;
  uint64_t m_completed_fence_counter = 0;
  uint32_t m_current_frame = 0;
  VkCommandBuffer m_current_command_buffer = VK_NULL_HANDLE;
  bool m_device_is_lost = false;
  VkDescriptorPool m_global_descriptor_pool = VK_NULL_HANDLE;
  VkQueryPool m_timestamp_query_pool = VK_NULL_HANDLE;
  VkQueryPool m_pipeline_stats_query_pool = VK_NULL_HANDLE;
  std::map<VKRenderPassKey, VkRenderPass> m_render_pass_cache;

  // Readback spin and timing.
  VkQueue m_spin_queue = VK_NULL_HANDLE;
  uint32_t m_spin_queue_family_index = 0;
  bool m_spin_queue_is_second_queue = false;
  bool m_spin_queue_is_graphics_queue = false;
  bool m_spin_supported = false;
  bool m_gpu_timing_supported = false;
  bool m_pipeline_stats_supported = false;
  bool m_gpu_timing_enabled = false;
  bool m_shader_stats_enabled = false;
  uint32_t m_spin_timer = 0;
  uint32_t m_command_buffer_render_passes = 0;
  double m_timestamp_period_ns = 0.0;
  VkTimeDomainEXT m_calibrated_timestamp_host_domain = static_cast<VkTimeDomainEXT>(0);
  double m_host_ns_per_tick = 0.0;
  float m_accumulated_gpu_time = 0.0f;
  std::array<uint64_t, 2> m_accumulated_shader_stats = {};

  // Fixed resources.
  VKStreamBuffer m_texture_stream_buffer;

  // Presentation and the tracked render pass.
  std::unique_ptr<VKSwapChain> m_swap_chain;
  bool m_resize_swap_chain = false;
  GSVSyncMode m_vsync_mode = GSVSyncMode::Off;
  bool m_allow_present_throttle = false;
  bool m_in_present_render_pass = false;
  VkRenderPass m_current_render_pass = VK_NULL_HANDLE;
};
