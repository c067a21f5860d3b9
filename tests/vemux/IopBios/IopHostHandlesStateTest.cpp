// The "hostHandles" save-state section: open files come back at their positions with what was
// written into them, and a section that claims more than a guest can have is refused before
// anything is allocated for it.
#include "HostFilesFixture.h"

#include "vemux/Config/Config.h"
#include "vemux/IOP/IopMemory.h"
#include "vemux/IopBios/IopHostFiles.h"
#include "vemux/State/SaveState.h"

#include <filesystem>
#include <vector>

namespace {

class HostHandlesStateTest : public HostFilesTest
{
protected:
  std::string ReadAt(uint32_t handle, uint32_t count)
  {
    const int32_t got = CallHook(R3000A::ioman::read_HLE, handle, kGuestBuffer, count).v0;
    return got <= 0 ? std::string() : iopReadString(kGuestBuffer, static_cast<uint32_t>(got));
  }

  std::vector<uint8_t> Save()
  {
    std::vector<uint8_t> data;
    memSavingState state(data);
    EXPECT_TRUE(iopHleFreezeHostHandles(state));
    return data;
  }

  bool Load(std::vector<uint8_t> data)
  {
    memLoadingState state(data);
    const bool loaded = iopHleFreezeHostHandles(state);
    EXPECT_EQ(loaded, !state.HasError());
    return loaded;
  }
};

TEST_F(HostHandlesStateTest, OpenFilesComeBackAtTheirPositionsWithTheirBytes)
{
  WriteBytes(InRoot("a.bin"), "AAAAAAAAAAAAAAAA");
  WriteBytes(InRoot("b.bin"), "0123456789BBBBBB");
  const int32_t a = Open("host:a.bin");
  const int32_t b = Open("host:b.bin", 3);
  const int32_t c = Open("host:Sub Dir/c.txt", 0x602);
  ASSERT_EQ(a, 0x100);
  ReadAt(a, 3);
  ReadAt(b, 10);
  PutGuestString(kGuestBuffer + 0x100, "abcdef");
  ASSERT_EQ(CallHook(R3000A::ioman::write_HLE, c, kGuestBuffer + 0x100, 6).v0, 6);
  ASSERT_EQ(CallHook(R3000A::ioman::close_HLE, a).v0, 0);
  const int32_t a2 = Open("host:a.bin");
  ReadAt(a2, 5);
  // A directory is not kept.
  PathHook(R3000A::ioman::dopen_HLE, "host:");

  const std::vector<uint8_t> data = Save();
  iopHleCloseHostHandles();
  ASSERT_TRUE(Load(data));

  ASSERT_EQ(iopHleOpenFiles.size(), 3u);
  EXPECT_EQ(iopHleHandleCount, 3u);
  // In record order: b, c, then a, each in the lowest free slot.
  EXPECT_EQ(ReadAt(0x100, 100), "BBBBBB");
  EXPECT_EQ(ReadBytes(InRoot("Sub Dir/c.txt")), "abcdef") << "not emptied again";
  PutGuestString(kGuestBuffer + 0x100, "gh");
  EXPECT_EQ(CallHook(R3000A::ioman::write_HLE, 0x101, kGuestBuffer + 0x100, 2).v0, 2);
  EXPECT_EQ(ReadBytes(InRoot("Sub Dir/c.txt")), "abcdefgh");
  EXPECT_EQ(ReadAt(0x102, 100), "AAAAAAAAAAA");
  EXPECT_EQ(iopHleOpenFiles[2].path, "host:a.bin");
  EXPECT_EQ(CallHook(R3000A::ioman::dclose_HLE, 0x103).completed, 0);
}

TEST_F(HostHandlesStateTest, FileGoneSinceTheSaveStaysWithoutAHandle)
{
  Open("host:Sub Dir/Mixed Case.TXT");
  const int32_t c = Open("host:gone.txt", 0x602);
  ASSERT_EQ(c, 0x101);
  const std::vector<uint8_t> data = Save();
  std::filesystem::remove(InRoot("gone.txt"));
  ASSERT_TRUE(Load(data));
  ASSERT_EQ(iopHleOpenFiles.size(), 2u);
  EXPECT_EQ(iopHleOpenFiles[1].slot, kHostFileNoSlot);
  EXPECT_FALSE(std::filesystem::exists(InRoot("gone.txt"))) << "not created again";
  EXPECT_EQ(iopHleHandleCount, 1u);
}

TEST_F(HostHandlesStateTest, WithHostFilesOffOnlyTheCountIsKept)
{
  Open("host:data.bin");
  g_emulator_config.HostFs = false;
  const std::vector<uint8_t> data = Save();
  EXPECT_EQ(data.size(), 32u + 8u);
  EXPECT_TRUE(Load(data));
  EXPECT_EQ(iopHleHandleCount, 1u) << "nothing closed";
}

// A section with the tag, then the given fields.
std::vector<uint8_t> Section(uint64_t count, std::initializer_list<uint32_t> words)
{
  std::vector<uint8_t> data;
  memSavingState state(data);
  state.CheckSectionTag("hostHandles");
  state.Transfer(count);
  for (uint32_t word : words)
    state.Transfer(word);
  return data;
}

TEST_F(HostHandlesStateTest, OversizedCountsAndLengthsAreRefusedBeforeAllocating)
{
  Open("host:data.bin");
  EXPECT_FALSE(Load(Section(uint64_t{1} << 40, {})));
  EXPECT_EQ(iopHleHandleCount, 0u) << "handles are closed before the records are read";
  EXPECT_FALSE(Load(Section(65537, {})));
  EXPECT_FALSE(Load(Section(1, {0, 1, 0xFFFFFFFFu})));
  EXPECT_FALSE(Load(Section(1, {0, 1, 65537})));
  EXPECT_TRUE(iopHleOpenFiles.empty());
  // A count the data does not hold ends at the end of the data.
  EXPECT_FALSE(Load(Section(3, {0, 1, 4})));
  std::vector<uint8_t> wrong = Section(0, {});
  wrong[0] = 'x';
  EXPECT_FALSE(Load(wrong));
}

} // namespace
