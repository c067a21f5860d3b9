#include "vemux/debugger/BiosThreadLists.h"

#include "vemux/EE/EeBiosCalls.h"
#include "vemux/EE/EeMemory.h"
#include "vemux/EE/Vtlb.h"
#include "vemux/IOP/IopMemory.h"
#include "vemux/IopBios/IopHleHooks.h"
#include "vemux/debugger/BreakpointManager.h"

#include <array>
#include <cstring>

namespace {

constexpr uint32_t kEeThreadCount = 256;
constexpr uint32_t kEeEntrySize = 76;
constexpr uint32_t kIopBlockTag = 0x7F01;
constexpr size_t kMaxListLength = 1001;
constexpr uint32_t kMaxModuleName = 65536;

class EEThread final : public BiosThread
{
public:
  EEThread(int32_t index, const uint8_t* entry)
    : m_index(index)
  {
    std::memcpy(m_entry.data(), entry, m_entry.size());
  }

  uint32_t GetThreadId() const override { return static_cast<uint32_t>(m_index); }
  uint32_t GetCurrentPc() const override { return Word(12); }
  uint32_t GetRawStatus() const override { return Word(8); }
  uint32_t GetWaitKind() const override
  {
    switch (Word(28))
    {
      case 2: return 1;
      case 1: return 2;
      default: return 0;
    }
  }
  uint32_t GetWaitTarget() const override { return Word(32); }
  uint32_t GetStartAddress() const override { return Word(48); }
  uint32_t GetPriority() const override
  {
    int16_t priority = 0;
    std::memcpy(&priority, m_entry.data() + 26, sizeof(priority));
    return static_cast<uint32_t>(static_cast<int32_t>(priority));
  }
  uint32_t GetStackPointer() const override { return Word(16); }

private:
  uint32_t Word(size_t offset) const
  {
    uint32_t value = 0;
    std::memcpy(&value, m_entry.data() + offset, sizeof(value));
    return value;
  }

  int32_t m_index;
  std::array<uint8_t, kEeEntrySize> m_entry{};
};

class IOPThread final : public BiosThread
{
public:
  explicit IOPThread(uint32_t block)
  {
    m_threadId = iopReadMem16(block + 10);
    m_stackPointer = iopReadMem32(block + 16);
    m_currentPc = iopReadMem32(m_stackPointer + 140);
    m_rawStatus = iopReadMem8(block + 12);
    m_startAddress = iopReadMem32(block + 56);
    m_rawWait = iopReadMem16(block + 28);
    m_waitTarget = iopReadMem32(block + 32);
    m_priority = iopReadMem16(block + 14);
  }

  uint32_t GetThreadId() const override { return m_threadId; }
  uint32_t GetCurrentPc() const override { return m_currentPc; }
  uint32_t GetRawStatus() const override { return m_rawStatus; }
  uint32_t GetWaitKind() const override
  {
    static constexpr uint8_t kKinds[7] = {2, 3, 1, 4, 5, 6, 7};
    return m_rawWait >= 1 && m_rawWait <= 7 ? kKinds[m_rawWait - 1] : 0;
  }
  uint32_t GetWaitTarget() const override { return m_waitTarget; }
  uint32_t GetStartAddress() const override { return m_startAddress; }
  uint32_t GetPriority() const override { return m_priority; }
  uint32_t GetStackPointer() const override { return m_stackPointer; }

private:
  uint32_t m_threadId = 0;
  uint32_t m_currentPc = 0;
  uint32_t m_stackPointer = 0;
  uint32_t m_rawStatus = 0;
  uint32_t m_startAddress = 0;
  uint32_t m_rawWait = 0;
  uint32_t m_waitTarget = 0;
  uint32_t m_priority = 0;
};

} // namespace

std::vector<std::unique_ptr<BiosThread>> CollectEeThreads()
{
  std::vector<std::unique_ptr<BiosThread>> threads;
  const uint32_t table = static_cast<uint32_t>(eeThreadListAddress);
  if (!Debugger::VmLinks().IsVMLive() || table == 0 || table == 0xFFFFFFFF)
    return threads;
  uint32_t address = table & 0x3FFFFF;
  for (uint32_t index = 0; index < kEeThreadCount; index++, address += kEeEntrySize)
  {
    // The whole entry must be directly mapped, its last byte as well as its first.
    const auto* entry = static_cast<const uint8_t*>(vtlbPhysicalToHost(address));
    if (!entry || !vtlbPhysicalToHost(address + kEeEntrySize - 1))
      continue;
    uint32_t status = 0;
    std::memcpy(&status, entry + 8, sizeof(status));
    if (status != 0)
      threads.push_back(std::make_unique<EEThread>(static_cast<int32_t>(index), entry));
  }
  return threads;
}

std::vector<std::unique_ptr<BiosThread>> CollectIopThreads()
{
  std::vector<std::unique_ptr<BiosThread>> threads;
  if (!Debugger::VmLinks().IsVMLive() || iopThreadListAddress == 0)
    return threads;
  uint32_t block = iopReadMem32(iopThreadListAddress);
  while (block != 0)
  {
    if (iopReadMem16(block + 8) != kIopBlockTag)
      return {};
    threads.push_back(std::make_unique<IOPThread>(block));
    block = iopReadMem32(block + 36);
    if (block != 0 && threads.size() == kMaxListLength)
      return {};
  }
  return threads;
}

std::vector<IopModuleRecord> CollectIopModules()
{
  std::vector<IopModuleRecord> modules;
  if (!Debugger::VmLinks().IsVMLive() || iopModuleListAddress == 0)
    return modules;
  uint32_t record = iopReadMem32(iopModuleListAddress);
  while (record != 0)
  {
    if (record >= iopRamSize || modules.size() == kMaxListLength)
      return {};
    IopModuleRecord module;
    const uint32_t name = iopReadMem32(record + 4);
    module.name = name != 0 ? iopReadString(name, kMaxModuleName) : "(NULL)";
    module.version = iopReadMem16(record + 8);
    module.entryAddress = iopReadMem32(record + 16);
    module.gpValue = iopReadMem32(record + 20);
    module.textAddress = iopReadMem32(record + 24);
    module.textSize = iopReadMem32(record + 28);
    module.dataSize = iopReadMem32(record + 32);
    module.bssSize = iopReadMem32(record + 36);
    modules.push_back(std::move(module));
    record = iopReadMem32(record);
  }
  return modules;
}
