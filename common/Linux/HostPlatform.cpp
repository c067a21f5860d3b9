#include "common/HostPlatform.h"

#include "common/Linux/PageProtection.h"
#include "common/Linux/Screensaver.h"
#include "common/Logger.h"

#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <time.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string_view>

namespace {

// The value of the first line of a "key: value" file such as /proc/cpuinfo whose key matches;
// keys are padded with blanks and tabs before the colon.
bool ReadColonField(const char* path, std::string_view key, std::string* value)
{
  std::ifstream file(path);
  std::string line;
  while (std::getline(file, line))
  {
    const size_t colon = line.find(':');
    if (colon == std::string::npos)
      continue;
    const size_t key_end = line.find_last_not_of(" \t", colon == 0 ? 0 : colon - 1);
    if (key_end == std::string::npos || std::string_view(line).substr(0, key_end + 1) != key)
      continue;
    const size_t value_start = line.find_first_not_of(" \t", colon + 1);
    *value = value_start == std::string::npos ? std::string() : line.substr(value_start);
    return true;
  }
  return false;
}

// A value of an os-release file: plain, or in double quotes with backslash escapes, or in single
// quotes.
std::string UnquoteOsReleaseValue(std::string_view text)
{
  if (text.empty() || (text.front() != '"' && text.front() != '\''))
    return std::string(text);
  const char quote = text.front();
  std::string value;
  for (size_t i = 1; i < text.size() && text[i] != quote; i++)
  {
    if (quote == '"' && text[i] == '\\' && i + 1 < text.size())
      i++;
    value += text[i];
  }
  return value;
}

std::string ReadPrettyName()
{
  for (const char* path : {"/etc/os-release", "/usr/lib/os-release"})
  {
    std::ifstream file(path);
    if (!file)
      continue;
    std::string line;
    while (std::getline(file, line))
    {
      constexpr std::string_view key = "PRETTY_NAME=";
      if (line.compare(0, key.size(), key) == 0)
        return UnquoteOsReleaseValue(std::string_view(line).substr(key.size()));
    }
    return {};
  }
  return {};
}

} // namespace

uint64_t HostPlatform::TicksPerSecond()
{
  return 1000000000u;
}

uint64_t HostPlatform::CurrentTicks()
{
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

uint64_t HostPlatform::CpuClockHz()
{
  static std::atomic<uint64_t> s_clock_hz{0};
  uint64_t hz = s_clock_hz.load(std::memory_order_relaxed);
  if (hz != 0)
    return hz;
  // Whole megahertz of the first processor.
  std::string megahertz;
  if (!ReadColonField("/proc/cpuinfo", "cpu MHz", &megahertz))
    return 0;
  hz = std::strtoull(megahertz.c_str(), nullptr, 10) * 1000000u;
  s_clock_hz.store(hz, std::memory_order_relaxed);
  return hz;
}

std::string HostPlatform::DescribeOperatingSystem()
{
  const std::string pretty_name = ReadPrettyName();
  utsname system;
  if (uname(&system) != 0)
    return pretty_name.empty() ? "Unsupported Operating System!" : pretty_name;
  const std::string kernel = std::string(system.sysname) + " " + system.release;
  return pretty_name.empty() ? kernel : pretty_name + " (" + kernel + ")";
}

uint64_t HostPlatform::AvailablePhysicalMemory()
{
  std::string kilobytes;
  if (ReadColonField("/proc/meminfo", "MemAvailable", &kilobytes))
    return std::strtoull(kilobytes.c_str(), nullptr, 10) * 1024u;
  struct sysinfo info;
  if (sysinfo(&info) != 0)
    return 0;
  return static_cast<uint64_t>(info.freeram) * info.mem_unit;
}

bool HostPlatform::IsDebuggerAttached()
{
  // A tracing debugger shows as the process's tracer.
  std::string tracer;
  return ReadColonField("/proc/self/status", "TracerPid", &tracer) && std::strtol(tracer.c_str(), nullptr, 10) != 0;
}

bool HostPlatform::InhibitScreensaver(bool inhibit)
{
  // The desktop's service where there is one, else the X server's own screen saver. One inhibition
  // at most is held; the process's end releases it with its connection.
  static std::mutex s_mutex;
  static BusScreensaverInhibition s_bus;
  static XScreensaverSuspension s_x11;
  const std::lock_guard lock(s_mutex);
  if (!inhibit)
  {
    s_x11.End();
    std::string reason;
    if (s_bus.End(&reason))
      return true;
    LogWarning("The screen saver service did not take its inhibition back: %s", reason.c_str());
    return false;
  }
  if (s_bus.Active() || s_x11.Active())
    return true;
  std::string bus_reason, x11_reason;
  if (s_bus.Begin(&bus_reason) || s_x11.Begin(&x11_reason))
    return true;
  LogWarning("Cannot inhibit the screen saver: %s; %s", bus_reason.c_str(), x11_reason.c_str());
  return false;
}

bool HostPlatform::ProtectRange(void* address, size_t size, PageAccess access)
{
  return mprotect(address, size, PageProtectionFlags(access)) == 0;
}
