#include "vemux/VM/VMManager.h"

#include <atomic>

namespace {

VMManager::Internal::RunningElf s_running_elf;
// A copy of the running ELF's CRC for readers on other threads.
std::atomic<uint32_t> s_running_crc{0};
bool s_fast_boot_requested = false;

} // namespace

VMManager::Internal::RunningElf& VMManager::Internal::CurrentRunningElf()
{
  return s_running_elf;
}

void VMManager::Internal::ClearRunningElf()
{
  s_running_elf = RunningElf{};
  s_running_crc.store(0, std::memory_order_relaxed);
}

void VMManager::Internal::SetRunningCRC(uint32_t crc)
{
  s_running_elf.crc = crc;
  s_running_crc.store(crc, std::memory_order_relaxed);
}

uint32_t VMManager::CurrentRunningCRC()
{
  return s_running_crc.load(std::memory_order_relaxed);
}

bool VMManager::Internal::FastBootRequested()
{
  return s_fast_boot_requested;
}

void VMManager::Internal::SetFastBootRequested(bool requested)
{
  s_fast_boot_requested = requested;
}

bool VMManager::Internal::InFastBootPhase()
{
  return s_fast_boot_requested && !ReachedElfEntryPoint();
}

bool VMManager::Internal::ReachedElfEntryPoint()
{
  return s_running_elf.crc != 0 && s_running_elf.entry_reached;
}
