#include "vemux/GS/Renderers/Vulkan/VKExtensionChooser.h"

#include "common/Logger.h"

#include <algorithm>
#include <cstring>

bool VKExtensionChooser::IsOffered(const char* name) const
{
  return std::any_of(m_available.begin(), m_available.end(),
                     [name](const VkExtensionProperties& p) { return std::strcmp(p.extensionName, name) == 0; });
}

void VKExtensionChooser::Enable(const char* name)
{
  if (std::any_of(m_enabled->begin(), m_enabled->end(), [name](const char* n) { return std::strcmp(n, name) == 0; }))
    return;
  m_enabled->push_back(name);
  LogVerbose("VK: Enabling extension: %s", name);
}

bool VKExtensionChooser::Require(const char* name)
{
  if (!IsOffered(name))
  {
    LogError("VK: Missing required extension %s.", name);
    return false;
  }
  Enable(name);
  return true;
}

bool VKExtensionChooser::EnableIfOffered(const char* name)
{
  if (!IsOffered(name))
    return false;
  Enable(name);
  return true;
}
