#pragma once

#include "common/ReadbackSpinPlanner.h"
#include "vemux/GS/GSGeometry.h"
#include "vemux/GS/Renderers/Common/GSAdapterEntry.h"
#include "vemux/GS/Renderers/Common/GSDevice.h"
#include "vemux/GS/Renderers/Common/WindowInfo.h"
#include "vemux/GS/Renderers/Vulkan/VKPipelineKey.h"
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
#include <unordered_map>
#include <vector>

typedef struct VmaAllocator_T* VmaAllocator;
typedef struct VmaAllocation_T* VmaAllocation;
class GSDownloadTexture;
class VKGraphicsPipelineBuilder;
class GSTextureVK;
struct GSHWDrawDesc;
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
class GSDeviceVK final : public GSDevice
{
public:
  // The number of command buffer slots used round-robin.
  static constexpr uint32_t kNumCommandBuffers = 3;
  // NVIDIA's vendor ID: its drivers want pending clears and rasterizer-ordered image changes
  // outside an open pass.
  static constexpr uint32_t kVendorNVIDIA = 0x10DE;

  // The hardware-draw texture bindings: 0 texture, 1 palette, 2 colour feedback, 3 primitive-ID
  // image, 4 depth feedback, 5 and 6 the rasterizer-ordered colour and depth images.
  static constexpr uint32_t kNumTFXTextures = 7;

  // Tracked binding state that changed since it was last written into the command buffer.
  enum DirtyFlag : uint32_t
  {
    DIRTY_FLAG_TFX_TEXTURES = 0x7F, // one bit per hardware-draw texture binding
    DIRTY_FLAG_TFX_UBO = 1u << 7,
    DIRTY_FLAG_UTILITY_TEXTURE = 1u << 8,
    DIRTY_FLAG_BLEND_CONSTANTS = 1u << 9,
    DIRTY_FLAG_LINE_WIDTH = 1u << 10,
    DIRTY_FLAG_INDEX_BUFFER = 1u << 11,
    DIRTY_FLAG_VIEWPORT = 1u << 12,
    DIRTY_FLAG_SCISSOR = 1u << 13,
    DIRTY_FLAG_PIPELINE = 1u << 14,
    DIRTY_FLAG_VS_CONSTANT_BUFFER = 1u << 15,
    DIRTY_FLAG_PS_CONSTANT_BUFFER = 1u << 16,
    DIRTY_FLAG_PUSH_CONSTANTS = 1u << 17,
    // What a reset marks: every binding but the uniform set, which is bound with the first draw.
    DIRTY_FLAG_ALL_AFTER_RESET = 0x3FF7F,
    DIRTY_UTILITY_STATE = 0x7F00,
  };

  // The pipeline layout last bound.
  enum class PipelineLayoutKind : uint8_t
  {
    Undefined,
    TFX,
    Utility,
  };

  // Utility pipeline counts.
  static constexpr uint32_t kNumConvertPipelines = 72;
  static constexpr uint32_t kNumDisplayShaders = 8;
  static constexpr uint32_t kNumInterlaceShaders = 5;

  // Stream buffer sizes.
  static constexpr uint32_t kVertexBufferSize = 32 * 1024 * 1024;
  static constexpr uint32_t kIndexBufferSize = 16 * 1024 * 1024;
  static constexpr uint32_t kExpandIndexBufferSize = 16 * 1024 * 1024;
  static constexpr uint32_t kVertexUniformBufferSize = 8 * 1024 * 1024;
  static constexpr uint32_t kFragmentUniformBufferSize = 8 * 1024 * 1024;
  static constexpr uint32_t kTextureUploadBufferSize = 64 * 1024 * 1024;
  // The hardware-draw constant blocks as the shaders read them.
  static constexpr uint32_t kVSConstantBufferSize = 48;
  static constexpr uint32_t kPSConstantBufferSize = 272;
  // The push constants of the utility pipeline layout.
  static constexpr uint32_t kUtilityPushConstantSize = 96;
  // 16383 groups of four vertices, six 16-bit indices each.
  static constexpr uint32_t kSpriteExpandIndexBufferSize = 16383 * 6 * sizeof(uint16_t);

  struct GPUListEntry
  {
    VkPhysicalDevice physical_device;
    GSAdapterEntry adapter;
    // Discrete, integrated, virtual or CPU: what a GPU preference ranks by.
    VkPhysicalDeviceType device_type = VK_PHYSICAL_DEVICE_TYPE_OTHER;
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
    VkPhysicalDeviceType device_type = VK_PHYSICAL_DEVICE_TYPE_OTHER;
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
  ~GSDeviceVK() override;
  GSDeviceVK(const GSDeviceVK&) = delete;
  GSDeviceVK& operator=(const GSDeviceVK&) = delete;

  // The active GS device, which is this Vulkan device whenever Vulkan code runs.
  static GSDeviceVK* GetInstance() { return static_cast<GSDeviceVK*>(g_active_gs_device); }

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

  // A keyed on-screen message through the device layer's message queue.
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
  // The readback spin's part of a present-bearing submission: the planner's frame ends, the spin
  // timer counts down and waits calibrate again.
  void EndSpinFrame();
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
  // The same while the swap chain's pass is open: that pass is ended, the work submitted, and the
  // pass begun again on the new command buffer, keeping what was drawn.
  void ExecuteCommandBufferInPresent(bool wait, const char* format, ...) __attribute__((format(printf, 3, 4)));
  // Begins the swap chain's pass on its current image with viewport and scissor over it; false
  // when the image has no framebuffer.
  bool BeginSwapChainPass(VkAttachmentLoadOp load_op);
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
  uint32_t GetMaxFramebufferWidth() const { return m_max_framebuffer_width; }
  uint32_t GetMaxFramebufferHeight() const { return m_max_framebuffer_height; }
  bool IsGPUTimingSupported() const { return m_gpu_timing_supported; }
  bool IsReadbackSpinSupported() const { return m_spin_supported; }
  bool IsSpinOnGraphicsQueue() const { return m_spin_queue_is_graphics_queue; }
  uint32_t GetSpinQueueFamilyIndex() const { return m_spin_queue_family_index; }
  VkQueue GetSpinQueue() const { return m_spin_queue; }
  VkQueryPool GetTimestampQueryPool() const { return m_timestamp_query_pool; }

  // Lets the base release the display textures and pools, then releases every Vulkan object in
  // order, the shader cache included, and unloads the Vulkan module.
  void CloseDevice() override;
  // Creates everything in order; the first failure is reported (title "GS") and leaves what was
  // made for CloseDevice.
  bool OpenDevice(GSVSyncMode vsync_mode, bool allow_present_throttle) override;

  // ---- GSDevice operations ----------------------------------------------------------------

  GSTexture* CreateBackendTexture(GSTextureUsage usage, int32_t width, int32_t height, int32_t levels,
                                  GSTextureFormat format) override;
  void MergeCircuits(GSTexture* const* sources, const GSRectF* src_rects, GSTexture* destination,
                     const GSRectF* dst_rects, uint64_t pmode, uint64_t extbuf, uint32_t bg_color,
                     bool linear) override;
  void ApplyInterlace(GSTexture* source, const GSRectF& src_rect, GSTexture* destination, const GSRectF& dst_rect,
                      int32_t shader, bool linear, const std::array<float, 4>& constants) override;
  void ApplyFXAA(GSTexture* source, GSTexture* destination) override;
  void ApplyShadeBoost(GSTexture* source, GSTexture* destination, const std::array<float, 4>& params) override;
  bool ApplyCAS(GSTexture* source, GSTexture* destination, bool sharpen_only,
                const GSCASConstants& constants) override;
  void DoStretchRect(GSTexture* source, const GSRectF& src_rect, GSTexture* destination, const GSRectF& dst_rect,
                     DisplayShader shader, bool linear) override;
  void DoStretchRectConvert(GSTexture* source, const GSRectF& src_rect, GSTexture* destination,
                            const GSRectF& dst_rect, GSConvertKey key, bool linear) override;
  RenderAPI QueryRenderAPI() const override { return RenderAPI::Vulkan; }
  bool HasSwapChainSurface() const override;
  void ReleaseSwapChainSurface() override;
  bool RecreateSurfaceForWindow() override;
  void ResizeWindow(int32_t width, int32_t height, float scale) override;
  bool IsDXGIDevice() const override { return false; }
  PresentResult BeginPresent(bool frame_skip) override;
  void EndPresent() override;
  void SetVSyncMode(GSVSyncMode mode, bool allow_present_throttle) override;
  std::string DescribeDriver() const override;
  bool EnableGPUTiming(bool enabled) override;
  float TakeAccumulatedGPUTime() override;
  bool EnableShaderStats(bool enabled) override;
  ShaderStats TakeShaderStats() override;
  void BeginDebugScope(const char* name) override;
  void EndDebugScope() override;
  void AddDebugMarker(const char* text) override;
  std::unique_ptr<GSDownloadTexture> NewDownloadTexture(uint32_t width, uint32_t height,
                                                        GSTextureFormat format) override;
  void CopyTextureRegion(GSTexture* source, GSTexture* destination, const GSRect& rect, uint32_t dx,
                         uint32_t dy) override;
  void PresentRectToDisplay(GSTexture* source, const GSRectF& src_rect, GSTexture* destination,
                            const GSRectF& dst_rect, DisplayShader shader, float shader_time, bool linear) override;
  void DoMultiStretchRects(const MultiStretchRect* rects, uint32_t count, GSTexture* destination,
                           GSConvertKey key) override;
  void LoadPaletteTexture(GSTexture* source, float scale, uint32_t x, uint32_t y, GSTexture* palette,
                          uint32_t offset, uint32_t entries) override;
  void MakeIndexedTexture(GSTexture* source, float scale, uint32_t x, uint32_t y, uint32_t buffer_width,
                          uint32_t psm, GSTexture* destination, uint32_t dst_buffer_width, uint32_t dst_psm) override;
  void DownsampleFiltered(GSTexture* source, GSTexture* destination, uint32_t factor, int32_t offset_x,
                          int32_t offset_y, const GSRectF& dst_rect) override;
  void ExecuteHWDraw(GSHWDrawDesc& desc) override;
  void ResetSamplerCache() override;

  // ---- Render targets, render passes and draws ---------------------------------------------

  // Feedback flags of SetRenderTargets.
  enum FeedbackLoopFlag : uint8_t
  {
    FeedbackLoopFlag_ReadAndWriteRT = 1,
    FeedbackLoopFlag_ReadDS = 2,
    FeedbackLoopFlag_ReadAndWriteDS = 4,
  };

  // Binds the targets (ending the pass when they change) and sets viewport and scissor; `size`
  // is the viewport when both targets are null.
  void SetRenderTargets(GSTextureVK* rt, GSTextureVK* ds, const GSRect& scissor, uint8_t feedback_loop = 0,
                        GSSize size = {});
  // Begins a utility pass on the bound framebuffer whose load operation carries the target's
  // pending clear, or drops the contents when `may_discard` and the draw covers the area.
  void BeginRenderPassForTarget(GSTextureVK* target, const GSRect& area, const GSRect& rect, bool may_discard);
  // Submits mid-frame with a warning, continuing an open pass in the next command buffer.
  void ExecuteCommandBufferWithReason(bool wait, const char* reason);
  void DrawIndexedRange(uint32_t first_index, uint32_t count, bool vertex_pulling, uint32_t vertices_per_index);
  void DrawPrimitive(const GSHWDrawDesc& desc);
  // Indices [first, first + count) of the uploaded range, expanded by the shader when `expand` (the
  // vertex key's expansion) is not 0.
  void DrawHWRange(uint32_t expand, uint32_t first_index, uint32_t count);

  // ---- Utility operations ------------------------------------------------------------------

  // The vertex of every utility draw: a clip-space position and a texture coordinate.
  struct UtilityVertex
  {
    float x, y, z, w;
    float u, v;
    float pad[2];
  };
  // Four vertices of a strip covering the destination rectangle, in clip space against the
  // destination size, sampling the normalised source rectangle.
  static void MakeUtilityQuad(UtilityVertex* out, const GSRectF& src_rect, const GSRectF& dst_rect, GSSize size);

  // The conversion pipeline of a key: the colour copies by write mask for plain COPY and
  // RTA_CORRECTION keys, the conversion list otherwise.
  VkPipeline GetConvertPipeline(GSConvertKey key) const;
  static uint32_t ConvertPipelineIndex(GSConvertKey key);
  void StretchRectWithPipeline(GSTexture* source, const GSRectF& src_rect, GSTexture* destination,
                               const GSRectF& dst_rect, VkPipeline pipeline, bool linear, bool may_discard);
  // Copies vertices into the vertex stream buffer and records the vertex range; false when they
  // cannot be had, after the assertion report.
  bool IASetVertexBuffer(const void* vertices, uint32_t stride, uint32_t count, uint32_t align_multiplier = 1);
  bool UploadIndices(const uint16_t* indices, uint32_t count);
  // One run of like entries of a batched stretch, drawn as one joined strip.
  void DoMultiStretchRectBatch(const MultiStretchRect* rects, uint32_t count, GSTextureVK* destination,
                               GSConvertKey key);
  bool ApplyUtilityBindings();
  // Writes the flagged index buffer, pipeline, viewport, scissor, blend constants and line width.
  void ApplyDynamicState(uint32_t flags);
  // Begins the utility colour pass of a load op on the bound framebuffer by hand.
  void BeginUtilityColorPass(VkAttachmentLoadOp load_op, const GSRect& area, uint32_t clear_color);
  // One quad of the utility vertex into the open pass, against a target size.
  void DrawUtilityQuad(const GSRectF& src_rect, const GSRectF& dst_rect, GSSize size);
  // Shade boost and FXAA: one whole-target quad with a don't-care pass.
  void ApplyPostProcessPass(GSTexture* source, GSTexture* destination, VkPipeline pipeline, VkSampler sampler,
                            const void* constants, uint32_t constants_size);
  void PushUtilityConstants(const void* data, uint32_t size);
  void SetUtilityTexture(GSTextureVK* texture, VkSampler sampler);
  void SetPipeline(VkPipeline pipeline);
  const StreamRange& GetVertexRange() const { return m_vertex; }
  const StreamRange& GetIndexRange() const { return m_index; }
  GSTextureVK* GetCurrentRenderTarget() const { return m_current_render_target; }
  GSTextureVK* GetCurrentDepthTarget() const { return m_current_depth_target; }
  uint32_t GetCommandBufferRenderPassCount() const { return m_command_buffer_render_passes; }

  // ---- Utility pipelines -------------------------------------------------------------------

  bool CompileConversionPipelines();
  bool CompileDisplayPipelines();
  bool CompileInterlacePipelines();
  bool CompileMergePipelines();
  bool CompilePostProcessPipelines();
  bool CompileCASPipelines();
  bool CompileImGuiPipeline();
  // The state every utility pipeline but the overlay's starts from.
  void SetUtilityPipelineState(VKGraphicsPipelineBuilder& gpb, VkShaderModule vertex_shader) const;
  // Pipelines of the file's entries "ps_main0" onwards on an RGBA8 pass, blended for the merge.
  bool CompileNumberedPipelines(const char* path, bool blend, VkPipeline* pipelines, uint32_t count);
  // A shader from source text whose function `rename` (when given) becomes the entry point.
  VkShaderModule CompileUtilityVertexShader(std::string_view source, const char* rename = nullptr);
  VkShaderModule CompileUtilityFragmentShader(std::string_view source, const char* rename = nullptr);
  VkPipeline GetDisplayPipeline(uint32_t shader) const { return m_present[shader]; }
  VkPipeline GetInterlacePipeline(uint32_t shader) const { return m_interlace[shader]; }
  VkPipeline GetMergePipeline(uint32_t mmod) const { return m_merge[mmod]; }
  VkPipeline GetFXAAPipeline() const { return m_fxaa_pipeline; }
  VkPipeline GetShadeBoostPipeline() const { return m_shadeboost_pipeline; }
  VkPipeline GetCASPipeline(bool sharpen_only) const { return m_cas_pipelines[sharpen_only]; }
  VkPipeline GetImGuiPipeline() const { return m_imgui_pipeline; }
  VkPipeline GetColorClipPipeline(bool resolve, bool depth, bool feedback) const
  {
    return resolve ? m_colclip_finish_pipelines[depth][feedback] : m_colclip_setup_pipelines[depth][feedback];
  }
  VkPipeline GetPrimIDSetupPipeline(bool depth, uint32_t mode) const { return m_date_image_setup_pipelines[depth][mode]; }
  VkRenderPass GetDATEImageSetupRenderPass(bool depth, bool clear) const
  {
    return m_date_image_setup_render_passes[depth][clear];
  }
  VkRenderPass GetDisplayRenderPass() const { return m_display_render_pass; }
  // The format the display pipelines are built for; the swap chain's once one exists.
  void SetDisplayFormat(VkFormat format) { m_display_format = format; }

  // ---- Fixed objects: placeholder texture, layouts, render passes, buffers -----------------

  bool CreateDummyTexture();
  bool CreatePipelineLayouts();
  bool CreateRenderPasses();
  bool CreateStreamBuffers();
  bool CreatePersistentDescriptorSets();
  void ResetBindingState();
  // Forgets what the new command buffer does not have: targets, pass, bindings and dynamic state.
  void InvalidateCachedState();

  // The AA1 expansion: vertex-shader expansion with texture barriers, when the options ask for it.
  bool UsesAA1Expansion() const;
  // The Vulkan format of depth targets on this device.
  VkFormat DepthFormat() const;
  // The hardware-draw render pass for a table index (see m_tfx_render_pass).
  VkRenderPass GetTFXRenderPass(bool rt, bool ds, bool wide_color, uint32_t stencil, bool feedback_loop,
                                bool depth_sampling, VkAttachmentLoadOp rt_op, VkAttachmentLoadOp ds_op) const
  {
    return m_tfx_render_pass[rt][ds][wide_color][stencil][feedback_loop][depth_sampling][rt_op][ds_op];
  }
  VkRenderPass GetUtilityColorRenderPass(VkAttachmentLoadOp op) const { return m_utility_color_render_pass[op]; }
  VkRenderPass GetUtilityDepthRenderPass(VkAttachmentLoadOp op) const { return m_utility_depth_render_pass[op]; }
  VkRenderPass GetDATESetupRenderPass() const { return m_date_setup_render_pass; }
  GSTextureVK* GetDummyTexture() const { return m_null_texture.get(); }
  VkDescriptorSetLayout GetUtilitySetLayout() const { return m_utility_ds_layout; }
  VkPipelineLayout GetUtilityPipelineLayout() const { return m_utility_pipeline_layout; }
  VkDescriptorSetLayout GetTFXUniformSetLayout() const { return m_tfx_ubo_ds_layout; }
  VkDescriptorSetLayout GetTFXTextureSetLayout() const { return m_tfx_texture_ds_layout; }
  VkPipelineLayout GetTFXPipelineLayout() const { return m_tfx_pipeline_layout; }
  VkDescriptorSet GetTFXUniformDescriptorSet() const { return m_tfx_ubo_descriptor_set; }
  VKStreamBuffer& GetVertexStreamBuffer() { return m_vertex_stream_buffer; }
  VKStreamBuffer& GetIndexStreamBuffer() { return m_index_stream_buffer; }
  VKStreamBuffer& GetExpandIndexStreamBuffer() { return m_expand_index_stream_buffer; }
  VKStreamBuffer& GetVertexUniformStreamBuffer() { return m_vertex_uniform_stream_buffer; }
  VKStreamBuffer& GetFragmentUniformStreamBuffer() { return m_fragment_uniform_stream_buffer; }
  VkBuffer GetSpriteExpandIndexBuffer() const { return m_sprite_expand_index_buffer; }
  uint32_t GetDirtyFlags() const { return m_dirty_flags; }
  VkBuffer GetBoundIndexBuffer() const { return m_index_buffer; }
  GSTextureVK* GetTFXTexture(uint32_t slot) const { return m_tfx_textures[slot]; }
  GSTextureVK* GetUtilityTexture() const { return m_utility_texture; }
  VkSampler GetPointSampler() const { return m_point_sampler; }
  VkSampler GetLinearSampler() const { return m_linear_sampler; }

  // ---- Hardware-draw shaders and pipelines -------------------------------------------------

  // The lines every shader of the device starts with: version, extensions and the feature macros
  // the shaders read.
  void WriteShaderHeader(std::string& text) const;
  // The same for a device of these features, which reads its targets in their own pass through
  // the feedback-loop layout when `feedback_loop_layout`.
  static void WriteShaderHeader(std::string& text, const FeatureSupport& features, bool feedback_loop_layout);
  // The "#define" lines of a vertex or pixel key, in the order the shader source expects them.
  static std::string TFXVertexMacros(GSHWDrawDesc::VertexShaderKey key, bool provoking_vertex_last);
  static std::string TFXPixelMacros(const GSHWDrawDesc::PixelShaderKey& key);
  // Compiled once per key and kept until the device closes; a failed compile is kept as null.
  VkShaderModule GetTFXVertexShader(GSHWDrawDesc::VertexShaderKey key);
  VkShaderModule GetTFXFragmentShader(const GSHWDrawDesc::PixelShaderKey& key);
  VkPipeline CreateTFXPipeline(const HWPipelineKey& key);
  // Finds or creates the key's pipeline, makes it current and flushes the bindings; false when the
  // pipeline failed to build (once logged per key) or the uniforms could not be had.
  bool BindTFXPipeline(const HWPipelineKey& key);
  bool ApplyTFXBindings(bool already_submitted);
  void BuildHWPipelineKey(const GSHWDrawDesc& desc, HWPipelineKey* key) const;
  // The key as the description asks for it on a device with or without texture barriers.
  static HWPipelineKey MakeHWPipelineKey(const GSHWDrawDesc& desc, bool texture_barrier);
  // Whether a pixel key reads the colour target: frame mask, target as texture, a blend that
  // reads Cd or Ad, the barrier destination-alpha test, a fail mode that keeps target channels.
  static bool PixelShaderReadsColor(const GSHWDrawDesc::PixelShaderKey& ps);
  // Whether it reads the depth target: the shader depth test, a fail mode that keeps depth.
  static bool PixelShaderReadsDepth(const GSHWDrawDesc::PixelShaderKey& ps);
  // Draws skipped because their pipeline could not be built.
  uint64_t GetSkippedTFXDrawCount() const { return m_skipped_tfx_draws; }
  size_t GetTFXPipelineCount() const { return m_tfx_pipelines.size(); }
  const HWPipelineKey& GetCurrentPipelineKey() const { return m_pipeline_key; }
  // Makes the description's text of the hardware-draw shader current (device open reads it).
  void SetTFXSource(std::string source) { m_tfx_source = std::move(source); }
  void DestroyTFXObjects();

  // ---- Hardware draw execution -------------------------------------------------------------

  bool UploadHWDrawData(const GSHWDrawDesc& desc);
  void SendHWDraw(const GSHWDrawDesc& desc, GSTextureVK* color_feedback, GSTextureVK* depth_feedback,
                  bool one_barrier, bool full_barrier);
  // Binds a texture for a hardware draw: its pending clear is committed, it is made readable by
  // shaders (ending the pass when its layout has to change) and stamped with the current fence.
  void PrepareTFXTexture(GSTextureVK* texture);
  void SetTFXTexture(uint32_t slot, GSTextureVK* texture);
  // The same pass again on a submission inside the draw carries the draw's bindings over.
  struct TFXDrawState
  {
    std::array<GSTextureVK*, kNumTFXTextures> textures;
    VkSampler sampler;
    VkPipeline pipeline;
    uint8_t blend_constant;
    float line_width;
    uint64_t fence_counter;
  };
  TFXDrawState SaveTFXDrawState() const;
  void RestoreTFXDrawState(const TFXDrawState& state);

  // ---- Destination alpha, colour clip and rasterizer-ordered images ------------------------

  void SetupDATEStencil(GSTextureVK* rt, GSTextureVK* ds, GSHWDrawDesc::DestinationAlphaTest datm,
                        const GSRect& drawarea);
  GSTextureVK* SetupPrimitiveIDDATE(GSHWDrawDesc& desc);
  void SetROVTargets(GSTextureVK* color, GSTextureVK* depth, bool color_write, bool depth_write);
  // Creates the colour-clip texture for the draw; false when none can be had.
  bool CreateColorClipTexture(GSHWDrawDesc& desc, GSSize size);
  // Fills the colour-clip texture from the render target inside the open pass.
  void ConvertColorClipTexture(const GSHWDrawDesc& desc, const HWPipelineKey& key);
  // Writes the colour-clip texture back into the render target (drawn with `depth_target`) and
  // releases it.
  void ResolveColorClipTexture(const GSHWDrawDesc& desc, const HWPipelineKey& key, GSTextureVK* depth_target,
                               bool before_draw);
  // Begins a hardware-draw pass on the bound framebuffer with clear values as the targets ask.
  void BeginTFXRenderPass(VkRenderPass render_pass, const GSRect& area, const VkClearValue* clears,
                          uint32_t clear_count);
  // A clear value as a pass of the hardware draw takes it; `wide` scales colours for the
  // colour-clip texture.
  static VkClearValue TFXClearValue(const GSTexture* texture, bool wide);

  // ---- Readback spin and GPU timing --------------------------------------------------------

  bool InitSpinResources();
  void DestroySpinResources();
  void SubmitSpinCommand(uint32_t index, uint32_t cycles);
  void WaitForSpinCompletion(uint32_t index);
  // Reads a finished spin's timestamps into the planner.
  void SpinCommandCompleted(uint32_t index);
  void PollSpinCompletion();
  void CalibrateSpinTimestamp();
  // The cycles to spin for a planner suggestion at a spin rate (0: no spin).
  static uint32_t PlanSpinCycles(double rate, uint32_t suggested, bool calibrated_timestamps);
  // A time in nanoseconds as the planner keeps it: the low 32 bits, also of a time the
  // calibration offset made negative.
  static uint32_t PlannerTime(double ns) { return static_cast<uint32_t>(static_cast<int64_t>(ns)); }
  ReadbackSpinPlanner& GetSpinPlanner() { return m_spin_planner; }
  uint32_t GetSpinTimer() const { return m_spin_timer; }
  double GetCalibrationOffset() const { return m_calibration_offset_ns; }
  // How a calibration takes its two timestamps; replaceable so that tests can script deviations.
  using CalibratedTimestampsFunction = VkResult (*)(VkDevice device, uint32_t count,
                                                    const VkCalibratedTimestampInfoEXT* infos, uint64_t* timestamps,
                                                    uint64_t* max_deviation);
  void SetCalibratedTimestampsFunction(CalibratedTimestampsFunction function) { m_get_calibrated_timestamps = function; }

  // ---- Samplers ----------------------------------------------------------------------------

  // The sampler of an 8-bit sampler key: bits 0-1 repeat in U and V, bit 2 bilinear, bits 3-5
  // the minification mode, bit 6 the LOD clamp. A failed creation is cached as null.
  VkSampler GetSampler(uint32_t key);
  static VkSamplerCreateInfo MakeSamplerCreateInfo(uint32_t key);
  void DestroySamplers();

  // ---- Presentation ------------------------------------------------------------------------

  // The swap chain on the window; null for a device without one.
  VKSwapChain* GetSwapChain() const { return m_swap_chain.get(); }
  // Whether the last present found the swap chain out of date.
  bool IsSwapChainResizePending() const { return m_resize_swap_chain; }
  // Clears the next image to black and presents it.
  void PresentBlankFrame();
  // Draws the overlay's frame into the open present pass.
  void RenderImGui();

  // Told after a present resized the swap chain, so that the overlay takes the window's new size;
  // the ImGui layer installs it.
  using WindowResizeListener = void (*)();
  static void SetWindowResizeListener(WindowResizeListener listener);

private:
  // Ends a command buffer for submission; a failure loses the device.
  bool EndCommandBuffer(VkCommandBuffer command_buffer);
  bool EnableDebugUtils();
  // Destroys the command buffers with their pending deferred destructions, the pools, the
  // render-pass cache and the allocator.
  void ReleaseDeviceObjects();
  void DestroyCommandBuffers();
  // The present step of a submission: presents the current image and starts acquiring the next.
  void PresentSwapChainImage(VKSwapChain* swap_chain);
  // Takes the swap chain's window description, whose size it may have changed.
  void AdoptSwapChainWindow();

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
  std::unique_ptr<GSTextureVK> m_null_texture;
  VkFramebuffer m_null_framebuffer = VK_NULL_HANDLE;
  VkDescriptorSetLayout m_utility_ds_layout = VK_NULL_HANDLE;
  VkPipelineLayout m_utility_pipeline_layout = VK_NULL_HANDLE;
  VkDescriptorSetLayout m_tfx_ubo_ds_layout = VK_NULL_HANDLE;
  VkDescriptorSetLayout m_tfx_texture_ds_layout = VK_NULL_HANDLE;
  VkPipelineLayout m_tfx_pipeline_layout = VK_NULL_HANDLE;
  // [colour target][depth target][wide colour][stencil][colour feedback loop][depth sampling]
  // [colour load op][depth load op]; stencil index 2 stays null.
  VkRenderPass m_tfx_render_pass[2][2][2][3][2][2][3][3] = {};
  // By load op: load, clear, don't care.
  VkRenderPass m_utility_color_render_pass[3] = {};
  VkRenderPass m_utility_depth_render_pass[3] = {};
  VkRenderPass m_date_setup_render_pass = VK_NULL_HANDLE;
  VKStreamBuffer m_vertex_stream_buffer;
  VKStreamBuffer m_index_stream_buffer;
  VKStreamBuffer m_expand_index_stream_buffer;
  VKStreamBuffer m_vertex_uniform_stream_buffer;
  VKStreamBuffer m_fragment_uniform_stream_buffer;
  VKStreamBuffer m_texture_stream_buffer;
  VkBuffer m_sprite_expand_index_buffer = VK_NULL_HANDLE;
  VmaAllocation m_sprite_expand_index_allocation = nullptr;
  VkDescriptorSet m_tfx_ubo_descriptor_set = VK_NULL_HANDLE;

  // Utility pipelines.
  std::array<VkPipeline, kNumConvertPipelines> m_convert = {};
  VkPipeline m_colclip_setup_pipelines[2][2] = {};  // [depth target][colour feedback loop]
  VkPipeline m_colclip_finish_pipelines[2][2] = {}; // [depth target][colour feedback loop]
  VkRenderPass m_date_image_setup_render_passes[2][2] = {}; // [depth target][clear depth]
  VkPipeline m_date_image_setup_pipelines[2][4] = {};       // [depth target][primitive-ID mode]
  VkRenderPass m_display_render_pass = VK_NULL_HANDLE;
  VkFormat m_display_format = VK_FORMAT_UNDEFINED;
  std::array<VkPipeline, kNumDisplayShaders> m_present = {};
  std::array<VkPipeline, kNumInterlaceShaders> m_interlace = {};
  std::array<VkPipeline, 2> m_merge = {};
  VkPipeline m_fxaa_pipeline = VK_NULL_HANDLE;
  VkPipeline m_shadeboost_pipeline = VK_NULL_HANDLE;
  VkDescriptorSetLayout m_cas_ds_layout = VK_NULL_HANDLE;
  VkPipelineLayout m_cas_pipeline_layout = VK_NULL_HANDLE;
  std::array<VkPipeline, 2> m_cas_pipelines = {};
  VkPipeline m_imgui_pipeline = VK_NULL_HANDLE;

  // Hardware-draw shaders and pipelines.
  std::string m_tfx_source;
  std::unordered_map<uint8_t, VkShaderModule> m_tfx_vertex_shaders;
  std::unordered_map<GSHWDrawDesc::PixelShaderKey, VkShaderModule, PixelShaderKeyHasher> m_tfx_fragment_shaders;
  std::unordered_map<HWPipelineKey, VkPipeline, HWPipelineKeyHasher> m_tfx_pipelines;
  struct PipelineLookaside
  {
    HWPipelineKey key;
    VkPipeline pipeline = VK_NULL_HANDLE;
  };
  static constexpr uint32_t kPipelineLookasideSize = 512;
  std::array<PipelineLookaside, kPipelineLookasideSize> m_tfx_lookaside = {};
  HWPipelineKey m_pipeline_key;
  uint64_t m_skipped_tfx_draws = 0;
  alignas(16) GSHWDrawDesc::VSConstantBuffer m_vs_cb = {};
  alignas(16) GSHWDrawDesc::PSConstantBuffer m_ps_cb = {};
  std::array<uint32_t, 2> m_tfx_dynamic_offsets = {};

  // Readback spin.
  struct SpinSlot
  {
    VkCommandPool command_pool = VK_NULL_HANDLE;
    VkCommandBuffer command_buffer = VK_NULL_HANDLE;
    VkSemaphore semaphore = VK_NULL_HANDLE;
    VkFence fence = VK_NULL_HANDLE;
    uint32_t cycles = 0;
    bool pending = false;
  };
  ReadbackSpinPlanner m_spin_planner;
  std::array<SpinSlot, kNumCommandBuffers> m_spin_slots;
  VkDescriptorSetLayout m_spin_ds_layout = VK_NULL_HANDLE;
  VkPipelineLayout m_spin_pipeline_layout = VK_NULL_HANDLE;
  VkPipeline m_spin_pipeline = VK_NULL_HANDLE;
  VkBuffer m_spin_buffer = VK_NULL_HANDLE;
  VmaAllocation m_spin_buffer_allocation = nullptr;
  VkDescriptorSet m_spin_descriptor_set = VK_NULL_HANDLE;
  bool m_spin_buffer_initialized = false;
  bool m_recalibrate_before_wait = false;
  bool m_warned_no_calibrated_timestamps = false;
  double m_calibration_offset_ns = 0.0;
  CalibratedTimestampsFunction m_get_calibrated_timestamps = nullptr;

  // Binding state, written into the command buffer only when it changed.
  uint32_t m_dirty_flags = 0;
  PipelineLayoutKind m_current_pipeline_layout = PipelineLayoutKind::Undefined;
  VkPipeline m_current_pipeline = VK_NULL_HANDLE;
  VkBuffer m_index_buffer = VK_NULL_HANDLE;
  std::array<GSTextureVK*, kNumTFXTextures> m_tfx_textures = {};
  VkSampler m_tfx_sampler = VK_NULL_HANDLE;
  uint32_t m_tfx_sampler_sel = 0;
  GSTextureVK* m_utility_texture = nullptr;
  VkSampler m_utility_sampler = VK_NULL_HANDLE;
  VkSampler m_point_sampler = VK_NULL_HANDLE;
  VkSampler m_linear_sampler = VK_NULL_HANDLE;
  std::map<uint32_t, VkSampler> m_samplers;

  // Render targets and the dynamic state of the open pass.
  GSTextureVK* m_current_render_target = nullptr;
  GSTextureVK* m_current_depth_target = nullptr;
  // Bit 0 colour feedback loop, bit 1 depth sampling, bit 2 depth feedback loop.
  uint8_t m_current_framebuffer_feedback_loop = 0;
  VkFramebuffer m_current_framebuffer = VK_NULL_HANDLE;
  GSRect m_current_render_pass_area = {};
  VkViewport m_viewport = {};
  GSRect m_scissor = {};
  uint8_t m_blend_constant_color = 0;
  float m_current_line_width = 0.0f;
  std::array<uint32_t, 4> m_last_vs_push_constants = {};

  // Presentation and the tracked render pass.
  std::unique_ptr<VKSwapChain> m_swap_chain;
  bool m_resize_swap_chain = false;
  bool m_in_present_render_pass = false;
  VkRenderPass m_current_render_pass = VK_NULL_HANDLE;
};
