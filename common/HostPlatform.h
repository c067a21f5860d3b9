#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The protection asked for a range of pages. Without read access a page is inaccessible whatever
// the other two say.
struct PageAccess
{
  bool readable;
  bool writable;
  bool executable;
};

// What the library asks of the host beyond threads: the performance counter, the processor and
// operating-system description, free memory, page protection, the display and sounds. The
// processor summary, read through cpuinfo, is implemented in HostPlatform.cpp, everything else in
// Linux/HostPlatform.cpp.
namespace HostPlatform {

struct ProcessorInfo
{
  std::string name; // of processor package 0; may be empty
  uint32_t fast_cores;
  uint32_t other_cores;
  uint32_t logical_processors;
  uint32_t clusters;
};

// The performance counter: a monotonic clock in ticks.
uint64_t TicksPerSecond();
uint64_t CurrentTicks();

// The processor's clock in Hz as the host describes it; 0 when it cannot be read (read again on
// the next call until it succeeds).
uint64_t CpuClockHz();
// Built once, on the first call.
const ProcessorInfo& ProcessorSummary();
// The distribution's name and the kernel, or "Unsupported Operating System!".
std::string DescribeOperatingSystem();
// Bytes of physical memory available to programs without swapping; 0 when unknown.
uint64_t AvailablePhysicalMemory();

// True while a debugger traces this process.
bool IsDebuggerAttached();

// True when the file or folder lies on a drive whose medium the system marks as removable (a USB
// stick, a memory card); false when it does not or when the path cannot be examined.
bool IsPathOnRemovableDrive(const char* path);

// Changes the protection of whole pages; false when the system refuses (for instance once the
// process has as many mappings as it may have).
bool ProtectRange(void* address, size_t size, PageAccess access);

// Keeps the screen saver off (through the desktop's screen-saver service on the session bus, else
// the X screen-saver extension) or lets it come on again; true on success. Inhibiting while
// inhibited holds nothing more; a failure is logged.
bool InhibitScreensaver(bool inhibit);
// Starts playing a sound file (WAV) asynchronously, replacing a sound still playing; true when it
// started. A file that cannot be read or played, or a machine without sound, is logged.
bool PlaySoundFile(const char* path);

} // namespace HostPlatform
