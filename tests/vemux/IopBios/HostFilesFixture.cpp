#include "HostFilesFixture.h"

#include "vemux/Config/Config.h"
#include "vemux/IopBios/IopHostFiles.h"

#include <filesystem>

void HostFilesTest::SetUp()
{
  IopTest::SetUp();
  namespace fs = std::filesystem;
  fs::create_directories(scratch.path() / "root" / "Sub Dir" / "Deeper");
  fs::create_directories(scratch.path() / "root" / "empty");
  WriteBytes(scratch.path() / "sentinel.txt", kSentinelText);
  WriteBytes(scratch.path() / "root" / "game.elf", "ELF!");
  WriteBytes(scratch.path() / "root" / "data.bin", "0123456789abcdef");
  WriteBytes(scratch.path() / "root" / "Sub Dir" / "Mixed Case.TXT", "mixed");
  links.boot = InRoot("game.elf");
  IopBios::SetLinks(&links);
  g_emulator_config.HostFs = true;
  iopHleSetHostRoot(InRoot("game.elf"));
}

void HostFilesTest::TearDown()
{
  iopHleCloseHostHandles();
  iopHleClearHostRoot();
  g_emulator_config.HostFs = false;
  IopBios::SetLinks(nullptr);
  IopTest::TearDown();
}

void HostFilesTest::ExpectOutsideUntouched() const
{
  EXPECT_EQ(ReadBytes(scratch.path() / "sentinel.txt"), kSentinelText);
  size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(scratch.path()))
    entries++;
  EXPECT_EQ(entries, 2u) << "only the root and the sentinel";
}

HookAnswer HostFilesTest::PathHook(IopHleHook hook, const std::string& path, uint32_t a1, uint32_t a2)
{
  PutGuestString(kGuestPath, path);
  return CallHook(hook, kGuestPath, a1, a2);
}

int32_t HostFilesTest::Open(const std::string& path, uint32_t flags)
{
  return PathHook(R3000A::ioman::open_HLE, path, flags, 0644).v0;
}
