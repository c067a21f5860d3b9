#pragma once

#include "common/ChildRun.h"

#include <stdlib.h>

#include <filesystem>
#include <string>

// The Vulkan driver on the processor (lavapipe), from package mesa-vulkan-drivers.
inline constexpr const char* kLavapipeIcd = "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json";

// `body` run in a forked child (RunInChild) with a Vulkan loader that sees only the driver list
// `icd_files`; the processor driver runs on two threads.
template <typename Body>
std::string RunWithVulkanDrivers(const char* icd_files, Body&& body)
{
  return RunInChild([&] {
    setenv("VK_ICD_FILENAMES", icd_files, 1);
    setenv("LP_NUM_THREADS", "2", 1);
    setenv("XDG_RUNTIME_DIR", std::filesystem::temp_directory_path().c_str(), 0);
    return body();
  });
}
