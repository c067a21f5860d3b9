#pragma once

#include <vulkan/vulkan_core.h>

#include <vector>

// Chooses the extensions to enable among those a Vulkan instance or device offers. Names are
// compared exactly; each enabled name is listed once.
class VKExtensionChooser
{
public:
  VKExtensionChooser(const std::vector<VkExtensionProperties>& available, std::vector<const char*>* enabled)
    : m_available(available), m_enabled(enabled)
  {
  }

  bool IsOffered(const char* name) const;
  // Lists the name unless it is listed already, and logs "VK: Enabling extension: ...".
  void Enable(const char* name);
  // Enables an offered extension; a missing one is logged and makes the choice fail.
  bool Require(const char* name);
  // Enables the extension when offered; returns whether it was.
  bool EnableIfOffered(const char* name);

private:
  const std::vector<VkExtensionProperties>& m_available;
  std::vector<const char*>* m_enabled;
};
