// The data cache against the independent model: its scenarios (the edge cases and every CACHE
// operation), then a long seeded sequence of accesses and operations over backed and unbacked
// pages with tags, values and the backing memory compared along the way.
#include "DataCacheModel.h"
#include "DataCacheScenarios.h"
#include "EeTestSupport.h"

#include "common/LogRecorder.h"
#include "vemux/EE/EeDataCache.h"
#include "vemux/EE/EeRegisters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <sstream>

namespace {

constexpr uint32_t kCacheOpcode = 47u << 26;

// The emulator's data cache behind the model's driver interface. CACHE runs as the instruction
// does, from an instruction word with base register 5 and offset -16.
class EmulatorCache final : public eeref::DataCacheDriver
{
public:
  EmulatorCache() : m_log(4) {}

  void Reset() override { eeResetDataCache(); }
  uint64_t Read(unsigned bits, uint32_t address, bool backed) override
  {
    switch (bits)
    {
      case 8: return eeDataCacheRead8(address, backed);
      case 16: return eeDataCacheRead16(address, backed);
      case 32: return eeDataCacheRead32(address, backed);
      default: return eeDataCacheRead64(address, backed);
    }
  }
  void Write(unsigned bits, uint32_t address, uint64_t value, bool backed) override
  {
    switch (bits)
    {
      case 8: eeDataCacheWrite8(address, static_cast<uint8_t>(value), backed); break;
      case 16: eeDataCacheWrite16(address, static_cast<uint16_t>(value), backed); break;
      case 32: eeDataCacheWrite32(address, static_cast<uint32_t>(value), backed); break;
      default: eeDataCacheWrite64(address, value, backed); break;
    }
  }
  eeref::Quad Read128(uint32_t address, bool backed) override
  {
    const u128 value = eeDataCacheRead128(address, backed);
    return {value.u64[0], value.u64[1]};
  }
  void Write128(uint32_t address, const eeref::Quad& value, bool backed) override
  {
    const u128 quad = u128::From64(value.low, value.high);
    eeDataCacheWrite128(address, &quad, backed);
  }
  void Cache(uint32_t operation, uint32_t address) override
  {
    eeCpuRegs.code = kCacheOpcode | (5u << 21) | (operation << 16) | 0xFFF0;
    eeCpuRegs.gpr[5] = u128::From64(0xFFFFFFFF00000000ull | (address + 16), 0x1234);
    EeInterpreter::CACHE();
  }
  uint32_t TagLo() const override { return eeCpuRegs.cop0[Cop0::TagLo]; }
  void SetTagLo(uint32_t value) override { eeCpuRegs.cop0[Cop0::TagLo] = value; }
  void WriteBackAll() override { eeDataCacheWriteBackAll(); }
  uint64_t Tag(unsigned set, unsigned way) const override { return eeDataCache.sets[set].tag[way]; }
  // The model's two warnings, from the log since the last call.
  std::vector<std::string> TakeWarnings() override
  {
    std::vector<std::string> warnings;
    std::istringstream text(m_log.Text().substr(m_consumed));
    m_consumed = m_log.Text().size();
    for (std::string line; std::getline(text, line);)
    {
      if (line == "CACHE: SECOND WAY IS LOCKED." || line.rfind("Cache mode ", 0) == 0)
        warnings.push_back(line);
    }
    return warnings;
  }
  std::string LogText() const { return m_log.Text(); }

private:
  LogRecorder m_log;
  size_t m_consumed = 0;
};

TEST_F(VtlbTest, DataCacheFollowsEveryScenario)
{
  // Scenario memory: four backed pages and a fifth page reached as unbacked.
  PageBuffer memory = AllocatePages(eeref::kScenarioMemorySize);
  vtlbMapVirtualToBuffer(eeref::kScenarioVirtual, memory.get(), 0x4000);
  vtlbMapVirtualToBuffer(eeref::kScenarioUnbacked, memory.get() + 0x4000, 0x1000);
  const uint64_t location = reinterpret_cast<uintptr_t>(memory.get());
  ASSERT_GE(location, 0x100000000ull);

  for (const eeref::CacheScenario& scenario : eeref::CacheScenarios())
  {
    SCOPED_TRACE(scenario.name);
    // The model first, so a fault in the scenario shows as such.
    eeref::ArrayMemory model_memory = eeref::MakeScenarioMemory(location);
    eeref::DataCacheModel model(model_memory);
    for (const std::string& failure :
         eeref::RunScenario(scenario, model, std::span<uint8_t>(model_memory.bytes), location))
      ADD_FAILURE() << "model: " << failure;

    EmulatorCache cache;
    for (const std::string& failure :
         eeref::RunScenario(scenario, cache, std::span<uint8_t>(memory.get(), eeref::kScenarioMemorySize), location))
      ADD_FAILURE() << failure;
  }
}

TEST_F(VtlbTest, DataCacheDropsTheWriteBackOfAGuestTagOutsideMemoryAndResolvesOneInside)
{
  PageBuffer memory = AllocatePages(0x2000);
  std::memset(memory.get(), 0x11, 0x2000);
  vtlbMapVirtualToBuffer(0x00100000, memory.get(), 0x1000);
  vtlbMapPhysicalToHost(memory.get() + 0x1000, 0x00200000, 0x1000, 0);
  EmulatorCache cache;
  cache.Reset();

  // A dirty line whose tag the guest points at physical page 0x00200000 goes back there.
  cache.Write(32, 0x00100140, 0xCAFEF00D, true);
  cache.SetTagLo(0x00200068);
  cache.Cache(18, 0x00100140);
  cache.Cache(16, 0x00100140);
  uint32_t word = 0;
  std::memcpy(&word, memory.get() + 0x1140, 4);
  EXPECT_EQ(word, 0xCAFEF00Du);
  std::memcpy(&word, memory.get() + 0x140, 4);
  EXPECT_EQ(word, 0x11111111u);

  // Beyond physical memory, or on a page that is not memory: dropped, logged once.
  for (const uint32_t page : {0x30000000u, 0x00300000u, 0x00200000u + 0x1000u})
  {
    cache.Write(32, 0x00100180, 0x12345678, true);
    cache.SetTagLo(page | 0x068);
    cache.Cache(18, 0x00100180);
    cache.Cache(20, 0x00100180);
  }
  EXPECT_EQ(std::count(memory.get(), memory.get() + 0x2000, 0x78), 0);
  const std::string text = cache.LogText();
  const size_t first = text.find("its write-back is dropped");
  ASSERT_NE(first, std::string::npos) << text;
  EXPECT_EQ(text.find("its write-back is dropped", first + 1), std::string::npos);
}

// A long random run: accesses of every width over 16 backed pages and 4 unbacked ones, CACHE
// operations among them (with random TagLo values, so ways lock and tags move), and the emulator's
// tags, values, TagLo and backing memory compared with the model's.
TEST_F(VtlbTest, DataCacheMatchesTheModelOverARandomRun)
{
  constexpr uint32_t kBacked = 0x00100000;
  constexpr uint32_t kUnbacked = 0x30000000;
  constexpr size_t kSize = 16 * 0x1000;
  PageBuffer memory = AllocatePages(kSize);
  const uint64_t location = reinterpret_cast<uintptr_t>(memory.get());
  vtlbMapVirtualToBuffer(kBacked, memory.get(), kSize);
  eeref::ArrayMemory model_memory(location, kSize);
  for (uint32_t page = 0; page < 16; ++page)
    model_memory.MapPage((kBacked >> 12) + page, page * 0x1000);
  std::mt19937 random(111);
  for (size_t i = 0; i < kSize; ++i)
    memory.get()[i] = model_memory.bytes[i] = static_cast<uint8_t>(random());

  eeref::DataCacheModel model(model_memory);
  EmulatorCache cache;
  model.Reset();
  cache.Reset();
  model.SetTagLo(0);
  cache.SetTagLo(0);
  const uint32_t kOperations[] = {7, 12, 16, 17, 18, 19, 20, 22, 24, 26, 28, 5};
  for (int step = 0; step < 50000; ++step)
  {
    const bool backed = random() % 5 != 0;
    const uint32_t address =
      backed ? kBacked + static_cast<uint32_t>(random() % kSize) : kUnbacked + static_cast<uint32_t>(random() % 0x4000);
    const unsigned choice = random() % 16;
    SCOPED_TRACE(testing::Message() << "step " << step << " choice " << choice << " at " << std::hex << address);
    if (choice < 5)
    {
      const unsigned bits = 8u << choice;
      if (bits == 128)
        EXPECT_EQ(cache.Read128(address, backed), model.Read128(address, backed));
      else
        EXPECT_EQ(cache.Read(bits, address, backed), model.Read(bits, address, backed));
    }
    else if (choice < 10)
    {
      const unsigned bits = 8u << (choice - 5);
      const uint64_t value = (static_cast<uint64_t>(random()) << 32) | random();
      if (bits == 128)
      {
        cache.Write128(address, {value, ~value}, backed);
        model.Write128(address, {value, ~value}, backed);
      }
      else
      {
        cache.Write(bits, address, value, backed);
        model.Write(bits, address, value, backed);
      }
    }
    else if (choice < 15)
    {
      const uint32_t operation = kOperations[random() % std::size(kOperations)];
      if (operation == 18 || operation == 19)
      {
        // Mostly flags (lock, LRF, valid, dirty); now and then a page of its own.
        const uint32_t tag_lo = random() % 4 == 0 ? static_cast<uint32_t>(random()) : random() & 0x7F;
        cache.SetTagLo(tag_lo);
        model.SetTagLo(tag_lo);
      }
      cache.Cache(operation, address);
      model.Cache(operation, address);
      EXPECT_EQ(cache.TagLo(), model.TagLo());
    }
    else
    {
      cache.WriteBackAll();
      model.WriteBackAll();
    }

    const unsigned set = (address >> 6) & 63;
    for (unsigned way = 0; way < 2; ++way)
      EXPECT_EQ(cache.Tag(set, way), model.Tag(set, way)) << "set " << set << " way " << way;
    // Memory changes only by write-backs, at evictions and operations; comparing all of it after
    // every step catches a write-back to the wrong place as well as a missing one.
    ASSERT_EQ(std::memcmp(memory.get(), model_memory.bytes.data(), kSize), 0);
    if (HasFailure())
      break;
  }
  cache.WriteBackAll();
  model.WriteBackAll();
  EXPECT_EQ(std::memcmp(memory.get(), model_memory.bytes.data(), kSize), 0);
  EXPECT_EQ(cache.TakeWarnings(), model.TakeWarnings());
}

} // namespace
