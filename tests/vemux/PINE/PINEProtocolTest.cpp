#include "vemux/PINE/PINEProtocol.h"

#include "vemux/Config/BuildVersion.h"
#include "vemux/EE/Vtlb.h"
#include "vemux/VM/VMManager.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

std::vector<std::function<void()>> s_posted;

void Post(std::function<void()> task)
{
  s_posted.push_back(std::move(task));
}

class PINEProtocol : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // One directly mapped page at 0x00100000; every other page is unmapped.
    vtlbVirtualMap = m_virtual_map.data();
    vtlbVirtualToPhysicalMap = nullptr;
    vtlbResetTables();
    vtlbMapVirtualToBuffer(0x00100000, m_page.data(), kVtlbPageSize);
    s_posted.clear();
    PINEServer::SetCpuThreadRunner(Post);
  }
  void TearDown() override
  {
    PINEServer::SetCpuThreadRunner(nullptr);
    VMManager::Internal::StoreVMState(VMRunState::None);
    vtlbVirtualMap = nullptr;
  }

  Bytes Run(const Bytes& commands)
  {
    PINEServer::IPCBuffer reply = PINEServer::ParseCommand(commands, m_reply_buffer, commands.size());
    EXPECT_EQ(static_cast<size_t>(reply.size), reply.buffer.size());
    return reply.buffer;
  }

  std::vector<uint8_t> m_reply_buffer = std::vector<uint8_t>(PINEServer::kReplyBufferSize);
  std::vector<int64_t> m_virtual_map = std::vector<int64_t>(kVtlbVirtualPages);
  alignas(64) std::array<uint8_t, kVtlbPageSize> m_page{};
};

Bytes Reply(uint8_t status, const Bytes& fields = {})
{
  const uint32_t size = 5 + static_cast<uint32_t>(fields.size());
  Bytes out(4);
  std::memcpy(out.data(), &size, 4);
  out.push_back(status);
  out.insert(out.end(), fields.begin(), fields.end());
  return out;
}

Bytes Le32(uint32_t value)
{
  Bytes out(4);
  std::memcpy(out.data(), &value, 4);
  return out;
}

Bytes Text(const std::string& text)
{
  Bytes out = Le32(static_cast<uint32_t>(text.size() + 1));
  out.insert(out.end(), text.begin(), text.end());
  out.push_back(0);
  return out;
}

Bytes Cat(std::initializer_list<Bytes> parts)
{
  Bytes out;
  for (const Bytes& part : parts)
    out.insert(out.end(), part.begin(), part.end());
  return out;
}

const Bytes kFailure = Reply(PINEServer::kStatusFailure);

TEST_F(PINEProtocol, BatchesAnswerByRunStateAndFailWhole)
{
  const std::string version = std::string("VEMUX ") + kBuildVersion;
  const Bytes read8 = {0, 0x00, 0x00, 0x10, 0x00};
  struct Case
  {
    const char* name;
    VMRunState state;
    Bytes commands;
    Bytes reply;
  };
  const Case cases[] = {
    {"empty batch", VMRunState::None, {}, Reply(0)},
    {"status with no machine", VMRunState::None, {15}, Reply(0, Le32(2))},
    {"status while starting", VMRunState::Starting, {15}, Reply(0, Le32(2))},
    {"status while running", VMRunState::Running, {15}, Reply(0, Le32(0))},
    {"status while paused", VMRunState::Paused, {15}, Reply(0, Le32(1))},
    {"status while resetting", VMRunState::Resetting, {15}, Reply(0, Le32(2))},
    {"version with no machine", VMRunState::None, {8}, Reply(0, Text(version))},
    {"read with no machine", VMRunState::None, read8, kFailure},
    {"serial with no machine", VMRunState::None, {12}, kFailure},
    {"serial of no disc", VMRunState::Paused, {12}, Reply(0, Text(""))},
    {"title of no disc", VMRunState::Paused, {11}, Reply(0, Text(""))},
    {"version of no disc", VMRunState::Paused, {14}, Reply(0, Text(""))},
    {"CRC always eight digits", VMRunState::Paused, {13}, Reply(0, Text("00000000"))},
    // Reads of unmapped pages give 0, writes to them are dropped; both succeed.
    {"unmapped reads", VMRunState::Running, Cat({{0, 0, 0, 0, 0x50}, {2, 4, 0, 0, 0x50}, {3, 0, 0, 0, 0}}),
     Reply(0, Cat({{0}, Le32(0), Bytes(8, 0)}))},
    {"unmapped write", VMRunState::Running, {4, 0, 0, 0, 0x50, 7}, Reply(0)},
    {"results in request order", VMRunState::Running, {15, 8, 1, 0, 0, 0, 0},
     Reply(0, Cat({Le32(0), Text(version), {0, 0}}))},
    {"invalid opcode", VMRunState::Running, {16}, kFailure},
    {"invalid opcode after a command", VMRunState::Running, {15, 200}, kFailure},
    {"read cut by the batch end", VMRunState::Running, {2, 0, 0, 0}, kFailure},
    {"write cut by the batch end", VMRunState::Running, {7, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7}, kFailure},
    {"save slot missing", VMRunState::Running, {9}, kFailure},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    VMManager::Internal::StoreVMState(c.state);
    EXPECT_EQ(Run(c.commands), c.reply);
  }
}

TEST_F(PINEProtocol, WritesAndReadsOfEveryWidthReachGuestMemory)
{
  VMManager::Internal::StoreVMState(VMRunState::Running);
  // Unaligned addresses, and a write that stays done when a later command fails the batch.
  EXPECT_EQ(Run({4, 0x01, 0x00, 0x10, 0x00, 0xAB, 5, 0x03, 0x00, 0x10, 0x00, 0x34, 0x12,
                 6, 0x05, 0x00, 0x10, 0x00, 0x78, 0x56, 0x34, 0x12,
                 7, 0x09, 0x00, 0x10, 0x00, 1, 2, 3, 4, 5, 6, 7, 8}),
            Reply(0));
  EXPECT_EQ(Run({0, 0x01, 0x00, 0x10, 0x00, 1, 0x03, 0x00, 0x10, 0x00, 2, 0x05, 0x00, 0x10, 0x00,
                 3, 0x09, 0x00, 0x10, 0x00}),
            Reply(0, {0xAB, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(m_page[1], 0xAB);
  // Reads that move between a mapped and an unmapped page and back, and a read of bytes that a
  // write in the same batch has just changed.
  EXPECT_EQ(Run({2, 0x05, 0x00, 0x10, 0x00, 2, 0x05, 0x00, 0x20, 0x00, 0, 0x01, 0x00, 0x10, 0x00,
                 0, 0x30, 0x00, 0x10, 0x00, 4, 0x30, 0x00, 0x10, 0x00, 0x99, 0, 0x30, 0x00, 0x10, 0x00}),
            Reply(0, {0x78, 0x56, 0x34, 0x12, 0, 0, 0, 0, 0xAB, 0x00, 0x99}));

  EXPECT_EQ(Run({4, 0x20, 0x00, 0x10, 0x00, 0x5A, 200}), kFailure);
  EXPECT_EQ(m_page[0x20], 0x5A);
  // A write cut off by the batch's end writes nothing.
  EXPECT_EQ(Run({6, 0x40, 0x00, 0x10, 0x00, 1, 2, 3}), kFailure);
  EXPECT_EQ(m_page[0x40], 0);
}

TEST_F(PINEProtocol, ARequestOfSizeFourGetsTheEmptySuccess)
{
  EXPECT_EQ(Run({}), Reply(0));
  EXPECT_EQ(Run({}).size(), 5u);
}

TEST_F(PINEProtocol, RepliesUpToTheLimitSucceedAndOneByteMoreFails)
{
  VMManager::Internal::StoreVMState(VMRunState::Running);
  // 56,249 Read64 and one Read16: 5 + 449,992 + 2 = 449,999 bytes.
  Bytes commands;
  for (int i = 0; i < 56249; ++i)
    commands.insert(commands.end(), {3, 0, 0, 0, 0});
  commands.insert(commands.end(), {1, 0, 0, 0, 0});
  const Bytes full = Run(commands);
  ASSERT_EQ(full.size(), PINEServer::kMaxReplySize);
  EXPECT_EQ(full[4], 0);

  commands.insert(commands.end(), {0, 0, 0, 0, 0});
  EXPECT_EQ(Run(commands), kFailure);
  // A text that would pass the limit fails as well.
  commands.resize(commands.size() - 5);
  commands.push_back(8);
  EXPECT_EQ(Run(commands), kFailure);
}

TEST_F(PINEProtocol, StateRequestsArePostedWithoutWaitingAndStayPostedOnFailure)
{
  VMManager::Internal::StoreVMState(VMRunState::Running);
  EXPECT_EQ(Run({9, 3, 10, 5}), Reply(0));
  EXPECT_EQ(s_posted.size(), 2u);

  // The save was posted before the batch failed; it still runs.
  EXPECT_EQ(Run({9, 255, 200}), kFailure);
  EXPECT_EQ(s_posted.size(), 3u);

  // A batch that fails on the machine check posts nothing.
  VMManager::Internal::StoreVMState(VMRunState::None);
  EXPECT_EQ(Run({9, 1}), kFailure);
  EXPECT_EQ(s_posted.size(), 3u);
}

TEST_F(PINEProtocol, TheCountLimitsTheBatch)
{
  VMManager::Internal::StoreVMState(VMRunState::Running);
  // Bytes past the count are not part of the batch: the read is cut off.
  const Bytes commands = {15, 2, 0, 0, 0, 0};
  PINEServer::IPCBuffer reply = PINEServer::ParseCommand(commands, m_reply_buffer, 1);
  EXPECT_EQ(reply.buffer, Reply(0, Le32(0)));
  reply = PINEServer::ParseCommand(commands, m_reply_buffer, 4);
  EXPECT_EQ(reply.buffer, kFailure);
}

} // namespace
