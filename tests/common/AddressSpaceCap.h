#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <fstream>

// Caps the address space `headroom` bytes above what the process uses now, so that larger
// allocations fail, while it lives.
class AddressSpaceCap
{
public:
  explicit AddressSpaceCap(size_t headroom)
  {
    getrlimit(RLIMIT_AS, &m_saved);
    size_t pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    rlimit capped = m_saved;
    capped.rlim_cur = pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + headroom;
    setrlimit(RLIMIT_AS, &capped);
  }
  ~AddressSpaceCap() { setrlimit(RLIMIT_AS, &m_saved); }
  AddressSpaceCap(const AddressSpaceCap&) = delete;
  AddressSpaceCap& operator=(const AddressSpaceCap&) = delete;

private:
  rlimit m_saved;
};
