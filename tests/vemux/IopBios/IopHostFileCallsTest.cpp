// The I/O manager's calls on host files and folders: data in and out of IOP memory, positions,
// the handle table, the stat and directory-entry records, counts no host buffer could hold, and a
// read over compiled code.
#include "HostFilesFixture.h"

#include "vemux/x86/IOP/IopRecompiler.h"

#include "common/TraceChannels.h"
#include "vemux/IOP/IopMemory.h"
#include "vemux/IOP/IopRegisters.h"
#include "vemux/IopBios/IopHostFiles.h"

#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <set>
#include <vector>

namespace {

std::string GuestBytes(uint32_t address, uint32_t size)
{
  std::string bytes(size, '\0');
  for (uint32_t i = 0; i < size; i++)
    bytes[i] = static_cast<char>(iopReadMem8(address + i));
  return bytes;
}

void FillGuest(uint32_t address, uint32_t size, uint8_t value)
{
  for (uint32_t i = 0; i < size; i++)
    iopWriteMem8(address + i, value);
}

uint32_t GuestWord(uint32_t address)
{
  return iopReadMem32(address);
}

class HostFileCallsTest : public HostFilesTest
{
protected:
  HookAnswer Handle(IopHleHook hook, uint32_t handle, uint32_t a1 = 0, uint32_t a2 = 0)
  {
    return CallHook(hook, handle, a1, a2);
  }
};

TEST_F(HostFileCallsTest, ReadSeekAndWriteMoveTheFileBytes)
{
  const int32_t h = Open("host:data.bin");
  ASSERT_EQ(h, 0x100);
  EXPECT_EQ(Handle(R3000A::ioman::read_HLE, h, kGuestBuffer, 4).v0, 4);
  EXPECT_EQ(GuestBytes(kGuestBuffer, 4), "0123");
  EXPECT_EQ(Handle(R3000A::ioman::lseek_HLE, h, 2, 1).v0, 6);
  EXPECT_EQ(Handle(R3000A::ioman::lseek_HLE, h, static_cast<uint32_t>(-3), 2).v0, 13);
  EXPECT_EQ(Handle(R3000A::ioman::read_HLE, h, kGuestBuffer, 100).v0, 3);
  EXPECT_EQ(GuestBytes(kGuestBuffer, 3), "def");
  EXPECT_EQ(Handle(R3000A::ioman::lseek_HLE, h, 1, 0).v0, 1);
  EXPECT_EQ(Handle(R3000A::ioman::lseek_HLE, h, 0, 3).v0, kIoError);
  EXPECT_EQ(Handle(R3000A::ioman::lseek_HLE, h, static_cast<uint32_t>(-5), 0).v0, kIoError);
  // At the end nothing is read and the guest buffer is left alone.
  Handle(R3000A::ioman::lseek_HLE, h, 0, 2);
  FillGuest(kGuestBuffer, 4, 0xAA);
  EXPECT_EQ(Handle(R3000A::ioman::read_HLE, h, kGuestBuffer, 4).v0, 0);
  EXPECT_EQ(GuestBytes(kGuestBuffer, 4), "\xAA\xAA\xAA\xAA");
  EXPECT_EQ(Handle(R3000A::ioman::write_HLE, h, kGuestBuffer, 4).v0, kIoError) << "opened for reading";
  EXPECT_EQ(Handle(R3000A::ioman::close_HLE, h).v0, 0);
  EXPECT_TRUE(iopHleOpenFiles.empty());

  // Create, truncate, append.
  PutGuestString(kGuestBuffer, "hello world");
  const int32_t w = Open("host:Sub Dir/new file.txt", 0x602);
  ASSERT_EQ(w, 0x100);
  EXPECT_EQ(Handle(R3000A::ioman::write_HLE, w, kGuestBuffer, 5).v0, 5);
  Handle(R3000A::ioman::close_HLE, w);
  EXPECT_EQ(ReadBytes(InRoot("Sub Dir/new file.txt")), "hello");
  struct stat st;
  ASSERT_EQ(stat(InRoot("Sub Dir/new file.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const int32_t a = Open("host:Sub Dir/new file.txt", 0x102);
  Handle(R3000A::ioman::write_HLE, a, kGuestBuffer + 5, 6);
  Handle(R3000A::ioman::close_HLE, a);
  EXPECT_EQ(ReadBytes(InRoot("Sub Dir/new file.txt")), "hello world");
  Handle(R3000A::ioman::close_HLE, Open("host:Sub Dir/new file.txt", 0x602));
  EXPECT_EQ(ReadBytes(InRoot("Sub Dir/new file.txt")), "");
  EXPECT_EQ(Open("host:missing.bin"), kIoNoEntry);
  EXPECT_EQ(Open("host:Sub Dir", 2), kIoIsDirectory);
  ExpectOutsideUntouched();
}

TEST_F(HostFileCallsTest, HandlesRunOutAtTwoHundredFiftySixAndAreReusedLowestFirst)
{
  for (uint32_t i = 0; i < 256; i++)
    ASSERT_EQ(Open("host:data.bin"), static_cast<int32_t>(0x100 + i));
  EXPECT_EQ(Open("host:data.bin"), kIoTooManyFiles);
  EXPECT_EQ(PathHook(R3000A::ioman::dopen_HLE, "host:").v0, kIoTooManyFiles);
  EXPECT_EQ(iopHleHandleCount, 256u);
  EXPECT_EQ(Handle(R3000A::ioman::close_HLE, 0x105).v0, 0);
  EXPECT_EQ(Handle(R3000A::ioman::close_HLE, 0x1FF).v0, 0);
  EXPECT_EQ(PathHook(R3000A::ioman::dopen_HLE, "host:").v0, 0x105);
  EXPECT_EQ(Open("host:data.bin"), 0x1FF);
  EXPECT_EQ(iopHleOpenFiles.size(), 255u);

  // Calls on a handle that is not theirs run the guest's own routine.
  EXPECT_EQ(Handle(R3000A::ioman::close_HLE, 0x200).completed, 0);
  EXPECT_EQ(Handle(R3000A::ioman::close_HLE, 0x105).completed, 0);
  EXPECT_EQ(Handle(R3000A::ioman::dclose_HLE, 0x100).completed, 0);
  EXPECT_EQ(Handle(R3000A::ioman::read_HLE, 0x0FF, kGuestBuffer, 1).completed, 0);
  EXPECT_EQ(Handle(R3000A::ioman::dread_HLE, 0x100, kGuestBuffer).completed, 0);
  EXPECT_EQ(Handle(R3000A::ioman::dclose_HLE, 0x105).v0, 0);

  iopHleCloseHostHandles();
  EXPECT_EQ(iopHleHandleCount, 0u);
  EXPECT_TRUE(iopHleOpenFiles.empty());
}

TEST_F(HostFileCallsTest, StandardOutputGoesToTheConsoleUpToTheCountOrTheFirstZero)
{
  g_ConsoleChannels.iop_out.enabled = false;
  g_ConsoleChannels.iop_out.line_buffer.clear();
  PutGuestString(kGuestBuffer, "abc");
  EXPECT_EQ(Handle(R3000A::ioman::write_HLE, 1, kGuestBuffer, 10).v0, 10);
  EXPECT_EQ(g_ConsoleChannels.iop_out.line_buffer, "");
  g_ConsoleChannels.iop_out.enabled = true;
  EXPECT_EQ(Handle(R3000A::ioman::write_HLE, 1, kGuestBuffer, 10).v0, 10);
  EXPECT_EQ(Handle(R3000A::ioman::write_HLE, 1, kGuestBuffer, 2).v0, 2);
  EXPECT_EQ(g_ConsoleChannels.iop_out.line_buffer, "abcab");
  g_ConsoleChannels.iop_out.line_buffer.clear();
  g_ConsoleChannels.iop_out.enabled = false;
  EXPECT_EQ(Handle(R3000A::ioman::write_HLE, 2, kGuestBuffer, 2).completed, 0);
}

// The fields of a stat record as the host's stat and local time give them.
void ExpectStatRecord(uint32_t address, const std::string& path, bool extended)
{
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  uint32_t mode = st.st_mode & 7;
  if (S_ISREG(st.st_mode))
    mode |= extended ? 0x2000 : 0x10;
  if (S_ISDIR(st.st_mode))
    mode |= extended ? 0x1000 : 0x20;
  EXPECT_EQ(GuestWord(address), mode);
  EXPECT_EQ(GuestWord(address + 4), 0u);
  EXPECT_EQ(GuestWord(address + 8), static_cast<uint32_t>(st.st_size));
  const time_t times[] = {st.st_ctime, st.st_atime, st.st_mtime};
  for (int t = 0; t < 3; t++)
  {
    struct tm local;
    localtime_r(&times[t], &local);
    const uint32_t at = address + 12 + 8 * static_cast<uint32_t>(t);
    const uint8_t expected[8] = {0,
                                 static_cast<uint8_t>(local.tm_sec),
                                 static_cast<uint8_t>(local.tm_min),
                                 static_cast<uint8_t>(local.tm_hour),
                                 static_cast<uint8_t>(local.tm_mday),
                                 static_cast<uint8_t>(local.tm_mon + 1),
                                 static_cast<uint8_t>(local.tm_year),
                                 0};
    for (uint32_t b = 0; b < 8; b++)
      EXPECT_EQ(iopReadMem8(at + b), expected[b]) << "time " << t << " byte " << b;
  }
  EXPECT_EQ(GuestWord(address + 36), 0u);
  for (uint32_t b = 40; b < (extended ? 64u : 40u); b++)
    EXPECT_EQ(iopReadMem8(address + b), 0) << b;
}

TEST_F(HostFileCallsTest, StatRecordsCarryModeSizeAndLocalTimes)
{
  // A date in 2024 gives year byte 124.
  const std::string dated = InRoot("data.bin");
  // 2024-02-29 13:07 UTC: the same day from UTC-10 to UTC+10.
  const time_t leap_day = 1709212020;
  std::filesystem::last_write_time(dated, std::chrono::file_clock::from_sys(std::chrono::system_clock::from_time_t(leap_day)));
  chmod(dated.c_str(), 0640);
  for (const bool extended : {false, true})
  {
    const IopHleHook getstat = extended ? R3000A::iomanx::getstat_HLE : R3000A::ioman::getstat_HLE;
    for (const char* name : {"data.bin", "Sub Dir", "empty", ""})
    {
      SCOPED_TRACE(testing::Message() << name << " extended " << extended);
      FillGuest(kGuestBuffer, 80, 0xAA);
      EXPECT_EQ(PathHook(getstat, std::string("host:") + name, kGuestBuffer).v0, 0);
      ExpectStatRecord(kGuestBuffer, *name ? InRoot(name) : Root(), extended);
      EXPECT_EQ(iopReadMem8(kGuestBuffer + (extended ? 64 : 40)), 0xAA) << "nothing past the record";
    }
    FillGuest(kGuestBuffer, 80, 0xAA);
    EXPECT_EQ(PathHook(getstat, "host:missing", kGuestBuffer).v0, kIoNoEntry);
    EXPECT_EQ(GuestBytes(kGuestBuffer, extended ? 64 : 40), std::string(extended ? 64 : 40, '\0'));
  }
  PathHook(R3000A::ioman::getstat_HLE, "host:data.bin", kGuestBuffer);
  EXPECT_EQ(iopReadMem8(kGuestBuffer + 28 + 6), 124);
  EXPECT_EQ(iopReadMem8(kGuestBuffer + 28 + 5), 2);
  EXPECT_EQ(iopReadMem8(kGuestBuffer + 28 + 4), 29);
}

TEST_F(HostFileCallsTest, DirectoryListingsGiveEveryNameOnceThenZero)
{
  for (const bool extended : {false, true})
  {
    const IopHleHook dread = extended ? R3000A::iomanx::dread_HLE : R3000A::ioman::dread_HLE;
    const uint32_t record = extended ? kIomanxDirEntrySize : kIomanDirEntrySize;
    const uint32_t name_at = extended ? 64 : 40;
    const int32_t d = PathHook(R3000A::ioman::dopen_HLE, "host:Sub Dir").v0;
    ASSERT_EQ(d, 0x100);
    std::set<std::string> names;
    for (int i = 0; i < 2; i++)
    {
      FillGuest(kGuestBuffer, 400, 0xAA);
      EXPECT_EQ(CallHook(dread, d, kGuestBuffer).v0, 1);
      const std::string name = iopReadString(kGuestBuffer + name_at, 256);
      names.insert(name);
      ExpectStatRecord(kGuestBuffer, InRoot("Sub Dir/" + name), extended);
      EXPECT_EQ(GuestWord(kGuestBuffer + record - 4), 0u);
      EXPECT_EQ(iopReadMem8(kGuestBuffer + record), 0xAA);
    }
    EXPECT_EQ(names, (std::set<std::string>{"Deeper", "Mixed Case.TXT"}));
    FillGuest(kGuestBuffer, 400, 0xAA);
    EXPECT_EQ(CallHook(dread, d, kGuestBuffer).v0, 0);
    EXPECT_EQ(GuestBytes(kGuestBuffer, record), std::string(record, '\0'));
    EXPECT_EQ(CallHook(R3000A::ioman::dclose_HLE, d).v0, 0);

    const int32_t e = PathHook(R3000A::ioman::dopen_HLE, "host:empty").v0;
    EXPECT_EQ(CallHook(dread, e, kGuestBuffer).v0, 0);
    CallHook(R3000A::ioman::dclose_HLE, e);
  }
  EXPECT_EQ(PathHook(R3000A::ioman::dopen_HLE, "host:data.bin").v0, kIoNoEntry);
}

TEST_F(HostFileCallsTest, FolderCallsMakeAndRemoveInsideTheRoot)
{
  EXPECT_EQ(PathHook(R3000A::ioman::mkdir_HLE, "host:made").v0, 0);
  EXPECT_EQ(PathHook(R3000A::ioman::mkdir_HLE, "host:made").v0, 0) << "an existing folder counts";
  EXPECT_TRUE(std::filesystem::is_directory(InRoot("made")));
  EXPECT_EQ(PathHook(R3000A::ioman::rmdir_HLE, "host:Sub Dir").v0, kIoError) << "not empty";
  EXPECT_EQ(PathHook(R3000A::ioman::rmdir_HLE, "host:made").v0, 0);
  EXPECT_EQ(PathHook(R3000A::ioman::remove_HLE, "host:Sub Dir").v0, kIoError);
  EXPECT_EQ(PathHook(R3000A::ioman::remove_HLE, "host:data.bin").v0, 0);
  EXPECT_FALSE(std::filesystem::exists(InRoot("data.bin")));
  EXPECT_EQ(PathHook(R3000A::ioman::remove_HLE, "host:data.bin").v0, kIoError);
}

// A guest count of any size moves the file's bytes without a host buffer of that size (the
// sanitizer build caps allocations at 64 MiB).
TEST_F(HostFileCallsTest, HugeCountsMoveWhatTheFileAndMemoryHold)
{
  std::string big(1 << 20, '\0');
  for (size_t i = 0; i < big.size(); i++)
    big[i] = static_cast<char>(i * 131 + (i >> 9));
  WriteBytes(InRoot("big.bin"), big);
  for (const uint32_t count : {0x7FFFFFFFu, 0xFFFFFFFFu})
  {
    SCOPED_TRACE(count);
    const int32_t h = Open("host:big.bin");
    EXPECT_EQ(Handle(R3000A::ioman::read_HLE, h, kGuestBuffer, count).v0, 1 << 20);
    EXPECT_EQ(GuestBytes(kGuestBuffer, 1 << 20), big);
    Handle(R3000A::ioman::close_HLE, h);

    const int32_t w = Open("host:out.bin", 0x602);
    const int32_t written = Handle(R3000A::ioman::write_HLE, w, kGuestBuffer, count).v0;
    Handle(R3000A::ioman::close_HLE, w);
    // The buffer ends with the memory it lies in.
    EXPECT_GT(written, 1 << 20);
    EXPECT_LE(written, 32 << 20);
    const std::string out = ReadBytes(InRoot("out.bin"));
    EXPECT_EQ(out.size(), static_cast<size_t>(written));
    EXPECT_EQ(out.substr(0, 1 << 20), big);
  }
}

// A read over a compiled routine drops its code: the next call runs the bytes the file held.
TEST_F(HostFileCallsTest, AReadOverCompiledCodeRunsTheFileBytes)
{
  IopRecompilerProvider.Reserve();
  WriteBytes(InRoot("code.bin"), std::string("\x05\x00\x02\x24", 4)); // addiu v0, r0, 5
  const uint32_t routine[] = {0x24020001 /* addiu v0, r0, 1 */, 0x03E00008 /* jr ra */, 0};
  ASSERT_TRUE(iopMemSafeWriteBytes(kGuestBuffer, routine, sizeof(routine)));
  // lui t0, 2 (the guest buffer); jalr t0; nop; break
  const uint32_t caller[] = {0x3C080002, 0x0100F809, 0, 0x0000000D};
  ASSERT_TRUE(RunIopProgram(std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(caller),
                                                 reinterpret_cast<const uint8_t*>(caller) + sizeof(caller)),
                            0x10000, 4, &IopRecompilerProvider));
  ASSERT_EQ(iopCpuRegs.gpr[2], 1u);

  const int32_t h = Open("host:code.bin");
  EXPECT_EQ(Handle(R3000A::ioman::read_HLE, h, kGuestBuffer, 4).v0, 4);
  Handle(R3000A::ioman::close_HLE, h);
  EXPECT_TRUE(ContinueIopProgram(0x10000, 4));
  EXPECT_EQ(iopCpuRegs.gpr[2], 5u);
}

} // namespace
