#include "DataCacheScenarios.h"

#include <cinttypes>
#include <cstdio>

namespace eeref {

namespace {

using Kind = CacheStep::Kind;

// Offset 0x140 of every page lies in set 5.
constexpr uint32_t kPage0 = kScenarioVirtual + 0x140;
constexpr uint32_t kPage1 = kScenarioVirtual + 0x1140;
constexpr uint32_t kPage2 = kScenarioVirtual + 0x2140;
constexpr uint32_t kPage3 = kScenarioVirtual + 0x3140;
constexpr uint32_t kUnbacked = kScenarioUnbacked + 0x140;

CacheStep Read(unsigned bits, uint32_t address, uint64_t expected, bool backed = true)
{
  return {Kind::Read, bits, address, backed, 0, {expected, 0}};
}
CacheStep Read128(uint32_t address, Quad expected) { return {Kind::Read, 128, address, true, 0, expected}; }
CacheStep Write(unsigned bits, uint32_t address, uint64_t value, bool backed = true)
{
  return {Kind::Write, bits, address, backed, 0, {value, 0}};
}
CacheStep Write128(uint32_t address, Quad value) { return {Kind::Write, 128, address, true, 0, value}; }
CacheStep Op(uint32_t operation, uint32_t address) { return {Kind::Cache, 0, address, true, operation, {}}; }
CacheStep SetTagLo(uint32_t value) { return {Kind::SetTagLo, 0, 0, true, 0, {value, 0}}; }
CacheStep ExpectTagLo(uint32_t value) { return {Kind::ExpectTagLo, 0, 0, true, 0, {value, 0}}; }
CacheStep WriteBackAll() { return {Kind::WriteBackAll}; }

TagExpect InPage(unsigned set, unsigned way, int page, uint32_t flags) { return {set, way, flags, page}; }
TagExpect NoPage(unsigned set, unsigned way, uint32_t flags) { return {set, way, flags, TagExpect::kRawPage}; }
TagExpect RawTag(unsigned set, unsigned way, uint64_t tag)
{
  return {set, way, static_cast<uint32_t>(tag & 0xFFF), TagExpect::kRawPage, tag & ~uint64_t{0xFFF}};
}

const char* KindName(Kind kind)
{
  switch (kind)
  {
    case Kind::Read: return "read";
    case Kind::Write: return "write";
    case Kind::Cache: return "CACHE";
    case Kind::SetTagLo: return "set TagLo";
    case Kind::ExpectTagLo: return "TagLo";
    case Kind::WriteBackAll: return "write back all";
  }
  return "?";
}

std::string Describe(size_t index, const CacheStep& step)
{
  char text[96];
  std::snprintf(text, sizeof(text), "step %zu (%s %u/%u at 0x%08x): ", index, KindName(step.kind), step.bits,
                step.operation, step.address);
  return text;
}

std::string Hex(uint64_t value)
{
  char text[24];
  std::snprintf(text, sizeof(text), "0x%" PRIx64, value);
  return text;
}

std::string Hex(const Quad& value) { return Hex(value.high) + ":" + Hex(value.low); }

} // namespace

uint8_t ScenarioByte(size_t offset) { return static_cast<uint8_t>(offset >> 6); }

ArrayMemory MakeScenarioMemory(uint64_t location)
{
  ArrayMemory memory(location, kScenarioMemorySize);
  for (size_t i = 0; i < kScenarioMemorySize; i++)
    memory.bytes[i] = ScenarioByte(i);
  for (uint32_t k = 0; k < 4; k++)
    memory.MapPage((kScenarioVirtual >> 12) + k, k * 0x1000);
  memory.MapPage(kScenarioUnbacked >> 12, 0x4000);
  return memory;
}

std::vector<CacheScenario> CacheScenarios()
{
  // Flags: 0x008 lock, 0x010 LRF, 0x020 valid, 0x040 dirty, 0x800 backed.
  return {
    {"misses in one set fill way 0, then way 1, then way 0 again",
     {Read(32, kPage0, 0x05050505), Read(32, kPage1, 0x45454545), Read(32, kPage2, 0x85858585),
      Read(32, kPage3, 0xC5C5C5C5), Read(32, kPage2 + 4, 0x85858585)},
     {},
     {InPage(5, 0, 2, 0x820), InPage(5, 1, 3, 0x820)}},

    {"a dirty victim is written back before the refill",
     {Write(32, kPage0, 0x11223344), Read(32, kPage1, 0x45454545), Read(32, kPage2, 0x85858585),
      Read(32, kPage0, 0x11223344)},
     {{0x140, 0x11223344}},
     {InPage(5, 0, 2, 0x820), InPage(5, 1, 0, 0x820)}},

    {"a dirty line of an unbacked page is dropped at replacement",
     {Read(32, kUnbacked, 0, false), Write(32, kUnbacked, 0xDEADBEEF, false), Read(32, kUnbacked, 0xDEADBEEF, false),
      Read(32, kPage0, 0x05050505), Read(32, kPage1, 0x45454545), Read(32, kUnbacked, 0, false)},
     {},
     {InPage(5, 0, 1, 0x820), InPage(5, 1, 4, 0x020)}},

    {"the accesses use the aligned slot of their width",
     {Write(32, kPage0, 0x44332211), Read(16, kPage0 + 1, 0x2211), Write(16, kPage0 + 3, 0xBBAA),
      Read(8, kPage0 + 3, 0xBB), Read(32, kPage0 + 3, 0xBBAA2211), Write(64, kPage0 + 0xF, 0x0123456789ABCDEF),
      Read(64, kPage0 + 8, 0x0123456789ABCDEF), Write128(kPage0 + 0x1F, {0x1111111122222222, 0x3333333344444444}),
      Read128(kPage0 + 0x10, {0x1111111122222222, 0x3333333344444444}),
      Read128(kPage0 + 0xF, {0x05050505BBAA2211, 0x0123456789ABCDEF}), Read(64, kPage0 + 0x3F, 0x0505050505050505),
      WriteBackAll()},
     {{0x140, 0xBBAA2211}, {0x148, 0x89ABCDEF}, {0x14C, 0x01234567}, {0x150, 0x22222222}, {0x154, 0x11111111},
      {0x158, 0x44444444}, {0x15C, 0x33333333}},
     {InPage(5, 0, 0, 0x830)}},

    {"write back of all lines cleans them and keeps them valid",
     {Write(32, kPage0, 1), Write(32, kPage1, 2), Write(32, kScenarioVirtual + 0x3FC0, 3),
      Write(32, kScenarioUnbacked + 0x200, 4, false), WriteBackAll(), Read(32, kScenarioUnbacked + 0x200, 4, false),
      Read(32, kScenarioVirtual + 0x3FC0, 3)},
     {{0x140, 1}, {0x1140, 2}, {0x3FC0, 3}},
     {InPage(5, 0, 0, 0x830), InPage(5, 1, 1, 0x830), InPage(63, 0, 3, 0x830), InPage(8, 0, 4, 0x030)}},

    {"with both ways locked a miss replaces way (LRF XOR) XOR 1",
     {SetTagLo(0x018), Op(18, kPage0), SetTagLo(0x008), Op(18, kPage0 + 1), Read(32, kPage0, 0x05050505),
      Read(32, kPage1, 0x45454545), Read(32, kPage0, 0x05050505)},
     {},
     {InPage(5, 0, 0, 0x828), InPage(5, 1, 1, 0x838)},
     {"CACHE: SECOND WAY IS LOCKED.", "CACHE: SECOND WAY IS LOCKED."}},

    {"a locked way is passed over while the other is free",
     {SetTagLo(0x008), Op(18, kPage0), Read(32, kPage0, 0x05050505), Read(32, kPage1, 0x45454545),
      Read(32, kPage0, 0x05050505)},
     {},
     {NoPage(5, 0, 0x008), InPage(5, 1, 0, 0x830)}},

    {"CACHE 7 and 12 do nothing",
     {Write(32, kPage0, 0x11223344), Op(7, kPage0), Op(12, kPage0), Op(7, kPage0 + 1), Op(12, kPage0 + 1)},
     {},
     {InPage(5, 0, 0, 0x870)}},

    {"CACHE 16 writes a dirty line back before TagLo shows its flags",
     {Write(32, kPage0, 0xCAFEF00D), Op(16, kPage0), ExpectTagLo(0x030), Op(16, kPage0 + 1), ExpectTagLo(0)},
     {{0x140, 0xCAFEF00D}},
     {InPage(5, 0, 0, 0x830)}},

    {"CACHE 17 loads a word of the indexed way into TagLo",
     {Read(32, kPage0, 0x05050505), Write(32, kPage0 + 8, 0x12345678), Op(17, kPage0 + 8), ExpectTagLo(0x12345678),
      Op(17, kPage0 + 0x3C), ExpectTagLo(0x05050505), Op(17, kPage0 + 9), ExpectTagLo(0)},
     {},
     {InPage(5, 0, 0, 0x870)}},

    {"CACHE 18 takes the page from TagLo, and a write back to no memory is dropped",
     {Write(32, kPage0, 0x11223344), SetTagLo(0xFFFFF068), Op(18, kPage0), Op(16, kPage0), ExpectTagLo(0x028),
      Read(32, kPage0, 0x05050505)},
     {},
     {RawTag(5, 0, 0xFFFFF828), InPage(5, 1, 0, 0x830)}},

    {"a refill clears the dirty flag an invalid way kept",
     {SetTagLo(0x040), Op(18, kPage0), Read(32, kPage0, 0x05050505)},
     {},
     {InPage(5, 0, 0, 0x830)}},

    {"CACHE 19 stores TagLo into the line without making it dirty",
     {Read(32, kPage0, 0x05050505), SetTagLo(0xA5A5A5A5), Op(19, kPage0 + 6), Read(32, kPage0 + 4, 0xA5A5A5A5),
      WriteBackAll()},
     {},
     {InPage(5, 0, 0, 0x830)}},

    {"CACHE 20 writes a dirty line back before invalidating it",
     {Write(32, kPage0, 0x11223344), Op(20, kPage0), Read(32, kPage0, 0x11223344)},
     {{0x140, 0x11223344}},
     {NoPage(5, 0, 0x010), InPage(5, 1, 0, 0x830)}},

    {"CACHE 22 discards a dirty line",
     {Write(32, kPage0, 0x11223344), Op(22, kPage0), Read(32, kPage0, 0x05050505)},
     {},
     {NoPage(5, 0, 0x010), InPage(5, 1, 0, 0x830)}},

    {"CACHE 24 writes back and invalidates the way that hits",
     {Read(32, kPage1, 0x45454545), Write(32, kPage0, 0x11223344), Op(24, kPage0), Read(32, kPage1, 0x45454545),
      Read(32, kPage0, 0x11223344)},
     {{0x140, 0x11223344}},
     {InPage(5, 0, 0, 0x820), NoPage(5, 1, 0x010)}},

    {"CACHE 26 invalidates the way that hits without writing it",
     {Read(32, kPage1, 0x45454545), Write(32, kPage0, 0x11223344), Op(26, kPage0), Read(32, kPage0, 0x05050505)},
     {},
     {InPage(5, 0, 0, 0x820), NoPage(5, 1, 0x010)}},

    {"CACHE 28 writes back the way that hits and keeps it valid",
     {Read(32, kPage1, 0x45454545), Write(32, kPage0, 0x11223344), Op(28, kPage0), Read(32, kPage0, 0x11223344)},
     {{0x140, 0x11223344}},
     {InPage(5, 0, 1, 0x830), InPage(5, 1, 0, 0x830)}},

    {"the hit operations do nothing on a miss",
     {Write(32, kPage0, 0x11223344), Op(24, kPage1), Op(26, kPage1), Op(28, kPage1)},
     {},
     {InPage(5, 0, 0, 0x870)}},

    {"the other operations only warn",
     {Write(32, kPage0, 0x11223344), Op(0, kPage0), Op(6, kPage0), Op(8, kPage0), Op(11, kPage0), Op(13, kPage0),
      Op(21, kPage0), Op(23, kPage0), Op(25, kPage0), Op(27, kPage0), Op(29, kPage0), Op(31, kPage0)},
     {},
     {InPage(5, 0, 0, 0x870)},
     {"Cache mode 0 not implemented", "Cache mode 6 not implemented", "Cache mode 8 not implemented",
      "Cache mode b not implemented", "Cache mode d not implemented", "Cache mode 15 not implemented",
      "Cache mode 17 not implemented", "Cache mode 19 not implemented", "Cache mode 1b not implemented",
      "Cache mode 1d not implemented", "Cache mode 1f not implemented"}},
  };
}

std::vector<std::string> RunScenario(const CacheScenario& scenario, DataCacheDriver& cache, std::span<uint8_t> memory,
                                     uint64_t location)
{
  std::vector<std::string> failures;
  if (memory.size() != kScenarioMemorySize)
    return {"the scenario memory must be " + Hex(kScenarioMemorySize) + " bytes"};
  for (size_t i = 0; i < memory.size(); i++)
    memory[i] = ScenarioByte(i);
  cache.Reset();
  cache.SetTagLo(0);
  cache.TakeWarnings();

  for (size_t i = 0; i < scenario.steps.size(); i++)
  {
    const CacheStep& step = scenario.steps[i];
    switch (step.kind)
    {
      case Kind::Read:
      {
        const Quad got = step.bits == 128 ? cache.Read128(step.address, step.backed)
                                          : Quad{cache.Read(step.bits, step.address, step.backed), 0};
        if (got != step.value)
          failures.push_back(Describe(i, step) + "read " + Hex(got) + ", expected " + Hex(step.value));
        break;
      }
      case Kind::Write:
        if (step.bits == 128)
          cache.Write128(step.address, step.value, step.backed);
        else
          cache.Write(step.bits, step.address, step.value.low, step.backed);
        break;
      case Kind::Cache: cache.Cache(step.operation, step.address); break;
      case Kind::SetTagLo: cache.SetTagLo(static_cast<uint32_t>(step.value.low)); break;
      case Kind::ExpectTagLo:
        if (cache.TagLo() != step.value.low)
          failures.push_back(Describe(i, step) + Hex(cache.TagLo()) + ", expected " + Hex(step.value.low));
        break;
      case Kind::WriteBackAll: cache.WriteBackAll(); break;
    }
  }

  for (uint32_t offset = 0; offset < kScenarioMemorySize; offset += 4)
  {
    uint32_t expected = 0x01010101u * ScenarioByte(offset);
    for (const WordExpect& word : scenario.memory)
    {
      if (word.offset == offset)
        expected = word.value;
    }
    const uint32_t got = memory[offset] | memory[offset + 1] << 8 | memory[offset + 2] << 16 |
                         static_cast<uint32_t>(memory[offset + 3]) << 24;
    if (got != expected)
      failures.push_back("memory word " + Hex(offset) + ": " + Hex(got) + ", expected " + Hex(expected));
  }

  for (unsigned set = 0; set < 64; set++)
  {
    for (unsigned way = 0; way < 2; way++)
    {
      TagExpect expected{set, way, 0, TagExpect::kRawPage};
      for (const TagExpect& tag : scenario.tags)
      {
        if (tag.set == set && tag.way == way)
          expected = tag;
      }
      const uint64_t tag = cache.Tag(set, way);
      const std::string where = "tag of set " + std::to_string(set) + " way " + std::to_string(way) + ": ";
      if ((tag & 0xFFF) != expected.flags)
        failures.push_back(where + "flags " + Hex(tag & 0xFFF) + ", expected " + Hex(expected.flags));
      uint64_t page = expected.rawPage;
      if (expected.page >= 0)
        page = (location + uint64_t(expected.page) * 0x1000) & ~uint64_t{0xFFF};
      if ((tag >> 12) != (page >> 12))
        failures.push_back(where + "page " + Hex(tag & ~uint64_t{0xFFF}) + ", expected " + Hex(page));
    }
  }

  const std::vector<std::string> warnings = cache.TakeWarnings();
  if (warnings != scenario.warnings)
  {
    std::string text = "warnings:";
    for (const std::string& w : warnings)
      text += " \"" + w + "\"";
    failures.push_back(text);
  }
  return failures;
}

} // namespace eeref
