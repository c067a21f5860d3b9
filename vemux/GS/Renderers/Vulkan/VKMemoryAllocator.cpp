// The Vulkan Memory Allocator's implementation. The Vulkan entry points are loaded at run time,
// so the allocator fetches its own through the two get-proc-address functions it is handed.
#define VMA_IMPLEMENTATION
#define VMA_STATIC_VULKAN_FUNCTIONS 0
#define VMA_DYNAMIC_VULKAN_FUNCTIONS 1
#include <vk_mem_alloc.h>
