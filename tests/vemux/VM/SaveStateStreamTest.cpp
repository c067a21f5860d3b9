// The save-state stream and the state wrapper: tags, short data, markers, strings, the memory
// streams' seek limits, a seeded round trip, and hostile loads.
#include "common/LogRecorder.h"
#include "vemux/State/SaveState.h"
#include "vemux/State/StateWrapper.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

bool Contains(const std::string& text, const std::string& part)
{
  return text.find(part) != std::string::npos;
}

TEST(SaveStateStream, SectionTagsTakeThirtyTwoBytesAndMatchOnLoad)
{
  struct Case
  {
    const char* saved;
    const char* expected;
    bool matches;
  };
  const std::string tag31(31, 'T');
  const std::string tag32(32, 'T');
  const Case kCases[] = {
    {"cpuRegs", "cpuRegs", true},
    {tag31.c_str(), tag31.c_str(), true}, // stored with one trailing zero
    {tag32.c_str(), tag32.c_str(), false}, // cut to 31 characters when stored, so never equal
    {"cpuRegs", "Cycles", false},
    {"cpuRegs", "cpuReg", false},
  };
  for (const Case& c : kCases)
  {
    SCOPED_TRACE(c.saved);
    Bytes data;
    memSavingState save(data);
    EXPECT_TRUE(save.CheckSectionTag(c.saved));
    ASSERT_EQ(data.size(), 32u);
    EXPECT_EQ(std::strncmp(reinterpret_cast<const char*>(data.data()), c.saved, 31), 0);
    EXPECT_EQ(data[31], 0);

    LogRecorder log;
    memLoadingState load(data);
    EXPECT_EQ(load.CheckSectionTag(c.expected), c.matches);
    EXPECT_EQ(load.HasError(), !c.matches);
    EXPECT_EQ(Contains(log.Text(), std::string("Savestate data corruption detected while reading tag: ") + c.expected),
              !c.matches);
  }
}

TEST(SaveStateStream, ShortDataZeroFillsAndEndsTheChainAtTheNextTag)
{
  Bytes data;
  {
    memSavingState save(data);
    uint32_t values[2] = {0x11223344, 0x55667788};
    save.CheckSectionTag("first");
    save.TransferBytes(values, sizeof(values));
    save.CheckSectionTag("second");
  }
  data.resize(32 + 6); // ends inside the section's second value

  memLoadingState load(data);
  ASSERT_TRUE(load.CheckSectionTag("first"));
  uint32_t a = 0, b = 0xFFFFFFFF;
  load.Transfer(a);
  load.Transfer(b);
  EXPECT_EQ(a, 0x11223344u);
  EXPECT_EQ(b, 0u);
  EXPECT_TRUE(load.HasError());
  EXPECT_EQ(load.Position(), 36); // the position never moves after an error
  EXPECT_FALSE(load.CheckSectionTag("second"));
  EXPECT_EQ(load.Position(), 36);
}

TEST(SaveStateStream, SavingAppendsAndNeverLooksAtTheErrorFlag)
{
  Bytes data = {9, 9};
  memSavingState save(data);
  save.TransferBytes(nullptr, 0);
  EXPECT_EQ(data, (Bytes{9, 9}));
  uint16_t value = 0x0102;
  save.Transfer(value); // overwrites at position 0, then grows
  save.Transfer(value);
  EXPECT_EQ(data, (Bytes{2, 1, 2, 1}));
  EXPECT_EQ(save.Position(), 4);
  EXPECT_FALSE(save.HasError());
}

TEST(SaveStateStream, PrepBlockMakesRoomWithoutMoving)
{
  Bytes data;
  {
    memSavingState save(data);
    save.PrepBlock(8);
    EXPECT_EQ(data.size(), 8u);
    EXPECT_EQ(save.Position(), 0);
    std::memcpy(save.BlockPointer(), "ABCDEFGH", 8);
    save.CommitBlock(8);
    uint8_t tail = 'Z';
    save.Transfer(tail);
  }
  EXPECT_EQ(std::string(data.begin(), data.end()), "ABCDEFGHZ");

  {
    memLoadingState load(data);
    load.PrepBlock(9);
    EXPECT_FALSE(load.HasError());
    EXPECT_EQ(std::memcmp(load.BlockPointer(), "ABCDEFGHZ", 9), 0);
  }
  {
    LogRecorder log;
    memLoadingState load(data);
    load.CommitBlock(4);
    load.PrepBlock(6);
    EXPECT_TRUE(load.HasError());
    EXPECT_TRUE(Contains(log.Text(), "(SaveStateBase) Buffer overflow in PrepBlock(), expected 10 got 9"));
    load.CommitBlock(1);
    EXPECT_EQ(load.Position(), 4);
  }
  {
    // A size near 2^32 cannot wrap the comparison.
    memLoadingState load(data);
    load.CommitBlock(4);
    load.PrepBlock(0xFFFFFFFE);
    EXPECT_TRUE(load.HasError());
  }
}

TEST(StateWrapperStream, StringsMarkersAndBooleans)
{
  // A stored string of length 4 whose third byte is zero reads as its first two characters.
  const uint8_t stored[] = {4, 0, 0, 0, 'a', 'b', 0, 'd', 1, 0x7F};
  StateWrapper::ReadOnlyMemoryStream in(stored, sizeof(stored));
  StateWrapper reader(&in, StateWrapper::Mode::Read, SaveStateVersion);
  std::string text = "old";
  reader.TransferString(text);
  EXPECT_EQ(text, "ab");
  bool one = false, other = false;
  reader.TransferBool(one);
  reader.TransferBool(other);
  EXPECT_TRUE(one);
  EXPECT_TRUE(other); // any non-zero byte
  EXPECT_FALSE(reader.HasError());
  reader.TransferBool(one); // past the end
  EXPECT_FALSE(one);
  EXPECT_TRUE(reader.HasError());

  // A marker costs 4 + length bytes; a mismatch logs and leaves the wrapper usable.
  StateWrapper::VectorMemoryStream out;
  StateWrapper writer(&out, StateWrapper::Mode::Write, SaveStateVersion);
  EXPECT_TRUE(writer.CheckMarker("Sio0"));
  EXPECT_EQ(out.Buffer(), (Bytes{4, 0, 0, 0, 'S', 'i', 'o', '0'}));

  StateWrapper::ReadOnlyMemoryStream marker_in(out.Buffer().data(), 8);
  StateWrapper marker_reader(&marker_in, StateWrapper::Mode::Read, SaveStateVersion);
  LogRecorder log;
  EXPECT_FALSE(marker_reader.CheckMarker("Sio2"));
  EXPECT_FALSE(marker_reader.HasError());
  EXPECT_TRUE(Contains(log.Text(), "Marker mismatch at offset 8: found 'Sio0' expected 'Sio2'"));

  // A look ahead reads nothing: the same, a longer, a shorter or another marker, or no bytes.
  StateWrapper::ReadOnlyMemoryStream ahead_in(out.Buffer().data(), 8);
  StateWrapper ahead(&ahead_in, StateWrapper::Mode::Read, SaveStateVersion);
  EXPECT_TRUE(ahead.MarkerIsNext("Sio0"));
  for (const char* other : {"Sio2", "Sio0x", "Sio", ""})
    EXPECT_FALSE(ahead.MarkerIsNext(other)) << other;
  EXPECT_EQ(ahead_in.Position(), 0u);
  EXPECT_TRUE(ahead.CheckMarker("Sio0"));
  EXPECT_FALSE(ahead.MarkerIsNext("Sio0"));
  EXPECT_FALSE(ahead.HasError());

  // In error: false without reading or logging.
  StateWrapper::ReadOnlyMemoryStream empty(nullptr, 0);
  StateWrapper failed(&empty, StateWrapper::Mode::Read, SaveStateVersion);
  uint32_t word = 5;
  failed.Transfer(word);
  ASSERT_TRUE(failed.HasError());
  LogRecorder quiet;
  EXPECT_FALSE(failed.CheckMarker("Sio0"));
  EXPECT_EQ(quiet.Text(), "");
}

TEST(StateWrapperStream, MemoryStreamsSeekWithinTheirData)
{
  StateWrapper::VectorMemoryStream vec;
  const uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(vec.WriteBytes(bytes, 0), 0u);
  EXPECT_EQ(vec.WriteBytes(bytes, 6), 6u);
  EXPECT_TRUE(vec.SeekTo(6));
  EXPECT_FALSE(vec.SeekTo(7));
  EXPECT_EQ(vec.Position(), 6u);
  EXPECT_TRUE(vec.SeekTo(2));
  EXPECT_EQ(vec.WriteBytes(bytes, 6), 6u); // overwrites and grows from the position
  EXPECT_EQ(vec.Buffer(), (Bytes{1, 2, 1, 2, 3, 4, 5, 6}));
  EXPECT_FALSE(vec.SeekBy(1));
  EXPECT_TRUE(vec.SeekBy(-8));
  uint8_t back[10] = {};
  EXPECT_EQ(vec.ReadBytes(back, 10), 8u);

  StateWrapper::ReadOnlyMemoryStream ro(bytes, 6);
  EXPECT_EQ(ro.WriteBytes(bytes, 1), 0u);
  EXPECT_TRUE(ro.SeekTo(4));
  EXPECT_FALSE(ro.SeekBy(-5)); // one past the start
  EXPECT_EQ(ro.Position(), 4u);
  EXPECT_TRUE(ro.SeekBy(-4));
  EXPECT_EQ(ro.Position(), 0u);
  EXPECT_TRUE(ro.SeekBy(6));
  EXPECT_FALSE(ro.SeekBy(1));
  EXPECT_EQ(ro.ReadBytes(back, 1), 0u);
}

// One step of a random script: what it transfers and the value it carries.
struct Step
{
  int kind; // 0 tag, 1 bytes, 2 u64
  std::string text;
  Bytes bytes;
  uint64_t number;
};

std::vector<Step> RandomScript(std::mt19937& random)
{
  std::vector<Step> steps(random() % 40 + 1);
  for (Step& step : steps)
  {
    step.kind = static_cast<int>(random() % 3);
    step.text = "tag" + std::to_string(random() % 1000);
    step.bytes.resize(random() % 300);
    for (uint8_t& byte : step.bytes)
      byte = static_cast<uint8_t>(random());
    step.number = (static_cast<uint64_t>(random()) << 32) | random();
  }
  return steps;
}

template <typename Stream>
void RunScript(Stream& stream, std::vector<Step>& steps)
{
  for (Step& step : steps)
  {
    if (step.kind == 0)
      stream.CheckSectionTag(step.text.c_str());
    else if (step.kind == 1)
      stream.TransferBytes(step.bytes.data(), static_cast<int32_t>(step.bytes.size()));
    else
      stream.Transfer(step.number);
  }
}

struct WrapperStep
{
  int kind; // 0 marker, 1 string, 2 bool, 3 bytes
  std::string text;
  bool flag;
  Bytes bytes;
};

std::vector<WrapperStep> RandomWrapperScript(std::mt19937& random)
{
  std::vector<WrapperStep> steps(random() % 40 + 1);
  for (WrapperStep& step : steps)
  {
    step.kind = static_cast<int>(random() % 4);
    step.text.resize(random() % 50);
    for (char& c : step.text)
      c = static_cast<char>('a' + random() % 26);
    step.flag = random() % 2 != 0;
    step.bytes.resize(random() % 100);
    for (uint8_t& byte : step.bytes)
      byte = static_cast<uint8_t>(random());
  }
  return steps;
}

bool RunWrapperScript(StateWrapper& sw, std::vector<WrapperStep>& steps)
{
  bool markers_ok = true;
  for (WrapperStep& step : steps)
  {
    if (step.kind == 0)
      markers_ok &= sw.CheckMarker(step.text.c_str());
    else if (step.kind == 1)
      sw.TransferString(step.text);
    else if (step.kind == 2)
      sw.TransferBool(step.flag);
    else
      sw.TransferBytes(step.bytes.data(), static_cast<uint32_t>(step.bytes.size()));
  }
  return markers_ok;
}

TEST(SaveStateStream, RandomScriptsRoundTrip)
{
  std::mt19937 random(2024);
  for (int round = 0; round < 200; ++round)
  {
    SCOPED_TRACE(round);
    const std::vector<Step> original = RandomScript(random);
    std::vector<Step> saved = original;
    Bytes data;
    memSavingState save(data);
    RunScript(save, saved);

    // Each step's transferred field is spoiled first, so only the load can restore it.
    std::vector<Step> loaded = original;
    for (Step& step : loaded)
    {
      if (step.kind == 1)
        std::fill(step.bytes.begin(), step.bytes.end(), 0xEE);
      else if (step.kind == 2)
        step.number = ~step.number;
    }
    memLoadingState load(data);
    RunScript(load, loaded);
    EXPECT_FALSE(load.HasError());
    EXPECT_EQ(static_cast<size_t>(load.Position()), data.size());
    for (size_t i = 0; i < original.size(); ++i)
    {
      EXPECT_EQ(loaded[i].bytes, original[i].bytes);
      EXPECT_EQ(loaded[i].number, original[i].number);
    }

    const std::vector<WrapperStep> wrapped = RandomWrapperScript(random);
    std::vector<WrapperStep> to_save = wrapped;
    StateWrapper::VectorMemoryStream out;
    StateWrapper writer(&out, StateWrapper::Mode::Write, SaveStateVersion);
    EXPECT_TRUE(RunWrapperScript(writer, to_save));
    // Each step's transferred field is spoiled first, so only the load can restore it.
    std::vector<WrapperStep> to_load = wrapped;
    for (WrapperStep& step : to_load)
    {
      if (step.kind == 1)
        step.text.clear();
      else if (step.kind == 2)
        step.flag = !step.flag;
      else if (step.kind == 3)
        std::fill(step.bytes.begin(), step.bytes.end(), 0xEE);
    }
    StateWrapper::ReadOnlyMemoryStream in(out.Buffer().data(), static_cast<uint32_t>(out.Buffer().size()));
    StateWrapper reader(&in, StateWrapper::Mode::Read, SaveStateVersion);
    EXPECT_TRUE(RunWrapperScript(reader, to_load));
    EXPECT_FALSE(reader.HasError());
    EXPECT_EQ(in.Position(), out.Buffer().size());
    for (size_t i = 0; i < wrapped.size(); ++i)
    {
      EXPECT_EQ(to_load[i].text, wrapped[i].text);
      EXPECT_EQ(to_load[i].flag, wrapped[i].flag);
      EXPECT_EQ(to_load[i].bytes, wrapped[i].bytes);
    }
  }
}

TEST(SaveStateStreamHostile, NegativeAndOverlongLengthsReadNothingOutsideTheData)
{
  Bytes data(64, 0xAB);
  // As unsigned sums with the position, the negative lengths would wrap below the size.
  const int32_t kLengths[] = {-1, -16, INT32_MIN, 49, 4096};
  for (int32_t length : kLengths)
  {
    SCOPED_TRACE(length);
    memLoadingState load(data);
    load.CommitBlock(16);
    std::vector<uint8_t> buffer(4096, 0xCC);
    load.TransferBytes(buffer.data(), length);
    EXPECT_TRUE(load.HasError());
    EXPECT_EQ(load.Position(), 16);
    // Short data zero-fills the caller's buffer; a negative length touches nothing.
    EXPECT_EQ(buffer[0], length < 0 ? 0xCC : 0);
    EXPECT_FALSE(load.CheckSectionTag("next"));
  }
}

TEST(SaveStateStreamHostile, StringLengthsBeyondTheStreamAllocateNothing)
{
  const uint32_t kLengths[] = {0xFFFFFFFF, 0xFFFFFFF0, 0x80000000, 7};
  for (uint32_t length : kLengths)
  {
    SCOPED_TRACE(length);
    Bytes data(4 + 6, 'x');
    std::memcpy(data.data(), &length, 4);
    StateWrapper::ReadOnlyMemoryStream in(data.data(), static_cast<uint32_t>(data.size()));
    StateWrapper reader(&in, StateWrapper::Mode::Read, SaveStateVersion);
    std::string text;
    reader.TransferString(text);
    EXPECT_TRUE(reader.HasError());
    EXPECT_EQ(text, "");
    EXPECT_LE(text.capacity(), data.size() + 16);
    EXPECT_EQ(in.Position(), 4u); // the bytes after the length stay unread
  }
}

TEST(SaveStateStreamHostile, TruncationAtEveryByteFailsCleanly)
{
  Bytes data;
  {
    memSavingState save(data);
    uint64_t number = 0x0123456789ABCDEF;
    save.CheckSectionTag("first");
    save.Transfer(number);
    save.CheckSectionTag("second");
  }
  Bytes wrapped;
  {
    StateWrapper::VectorMemoryStream out;
    StateWrapper writer(&out, StateWrapper::Mode::Write, SaveStateVersion);
    std::string text = "memory card";
    bool flag = true;
    writer.CheckMarker("Sio2");
    writer.TransferString(text);
    writer.TransferBool(flag);
    wrapped = out.Buffer();
  }

  for (size_t cut = 0; cut < data.size(); ++cut)
  {
    SCOPED_TRACE(cut);
    Bytes truncated(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(cut));
    memLoadingState load(truncated);
    uint64_t number = 0;
    bool ok = load.CheckSectionTag("first");
    load.Transfer(number);
    ok = load.CheckSectionTag("second") && ok;
    EXPECT_FALSE(ok);
    EXPECT_TRUE(load.HasError());
  }
  for (size_t cut = 0; cut < wrapped.size(); ++cut)
  {
    SCOPED_TRACE(cut);
    // A copy of exactly `cut` bytes, so the sanitizer sees any read past it.
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[cut + 1]);
    std::memcpy(bytes.get(), wrapped.data(), cut);
    StateWrapper::ReadOnlyMemoryStream in(bytes.get(), static_cast<uint32_t>(cut));
    StateWrapper reader(&in, StateWrapper::Mode::Read, SaveStateVersion);
    std::string text;
    bool flag = true;
    reader.CheckMarker("Sio2");
    reader.TransferString(text);
    reader.TransferBool(flag);
    EXPECT_TRUE(reader.HasError());
    EXPECT_FALSE(flag);
  }
}

} // namespace
