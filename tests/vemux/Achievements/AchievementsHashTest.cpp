#include "AchievementsFixture.h"
#include "LogRecorder.h"

#include "vemux/IopBios/IopHostFiles.h"

#include <rc_consoles.h>
#include <rc_hash.h>

#include <fmt/format.h>

#include <cstdlib>

namespace {

TEST(AchievementsHash, ExecutableNameIsBetweenTheLastBackslashAndTheLastSemicolon)
{
  struct Case
  {
    const char* path;
    const char* name;
  };
  constexpr Case kCases[] = {
      {"cdrom0:\\SLUS_123.45;1", "SLUS_123.45"},
      {"host:C:\\games\\demo.elf", "demo.elf"},
      {"host:demo.elf", "host:demo.elf"},
      {"cdrom0:\\DIR\\A;B;1", "A;B"},
      {"", ""},
      {"cdrom0:\\", ""},
  };
  for (const Case& c : kCases)
  {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(Achievements::ExecutableName(c.path), c.name);
  }
  EXPECT_EQ(Achievements::GameHash("cdrom0:\\", {1, 2, 3}), "");
}

// The kit's own hash of a disc made by genisoimage, whose start-up file names the executable,
// equals the glue's hash of the executable's name and bytes.
TEST(AchievementsHash, GlueHashEqualsTheKitsHashOfTheDisc)
{
  rc_hash_init_default_cdreader();
  ScratchDir scratch;
  for (const uint64_t size : {uint64_t{4} << 10, uint64_t{1} << 20, uint64_t{65} << 20})
  {
    SCOPED_TRACE(size);
    const std::filesystem::path tree = scratch.path() / "tree";
    std::filesystem::remove_all(tree);
    std::filesystem::create_directories(tree);
    std::ofstream(tree / "SYSTEM.CNF") << "BOOT2 = cdrom0:\\SLUS_299.17;1\r\nVER = 1.00\r\nVMODE = NTSC\r\n";
    std::vector<uint8_t> elf(size);
    uint32_t seed = 12345;
    for (uint8_t& byte : elf)
      byte = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
    elf[0] = 0x7F, elf[1] = 'E', elf[2] = 'L', elf[3] = 'F';
    std::ofstream(tree / "SLUS_299.17", std::ios::binary)
        .write(reinterpret_cast<const char*>(elf.data()), static_cast<std::streamsize>(elf.size()));
    const std::string iso = (scratch.path() / "game.iso").string();
    ASSERT_EQ(std::system(fmt::format("genisoimage -quiet -o '{}' '{}'", iso, tree.string()).c_str()), 0);

    char kit_hash[33] = {};
    ASSERT_TRUE(rc_hash_generate_from_file(kit_hash, RC_CONSOLE_PLAYSTATION_2, iso.c_str()));
    EXPECT_EQ(Achievements::GameHash("cdrom0:\\SLUS_299.17;1", elf), kit_hash);
  }
}

// Identification reads the running executable once per CRC and loads only for a user.
TEST_F(AchievementsTest, IdentificationHashesTheRunningExecutableOncePerChange)
{
  LogRecorder log;
  Enable();
  std::vector<uint8_t> elf(6000, 0x11);
  std::ofstream(m_scratch.File("demo.elf"), std::ios::binary)
      .write(reinterpret_cast<const char*>(elf.data()), static_cast<std::streamsize>(elf.size()));
  iopHleSetHostRoot(m_scratch.File("demo.elf"));
  const bool saved_host_fs = g_emulator_config.HostFs;
  g_emulator_config.HostFs = true;
  VMManager::Internal::CurrentRunningElf().path = "host:demo.elf";
  RunMachine();
  const std::string expected = Achievements::GameHash("host:demo.elf", elf);

  Achievements::NotifyGameChange(0, 0x12345678);
  EXPECT_EQ(g_achievements_game_hash, expected);
  EXPECT_EQ(g_achievements_game_crc, 0x12345678u);
  const std::string text = log.Text();
  EXPECT_NE(text.find("Hash for 'host:demo.elf' (6000 bytes, 6000 bytes hashed): " + expected), std::string::npos);
  EXPECT_NE(text.find("Achievements: Skipping load game because we're not logged in."), std::string::npos);

  // The same CRC reads nothing; another CRC with the same bytes changes nothing.
  Achievements::NotifyGameChange(0, 0x12345678);
  VMManager::Internal::SetRunningCRC(0x9ABCDEF0);
  Achievements::NotifyGameChange(0, 0x9ABCDEF0);
  EXPECT_EQ(g_achievements_game_crc, 0x12345678u);
  const std::string after = log.Text();
  size_t lines = 0;
  for (size_t at = after.find("Hash for 'host:demo.elf'"); at != std::string::npos;
       at = after.find("Hash for 'host:demo.elf'", at + 1))
    lines++;
  EXPECT_EQ(lines, 2u);

  // A missing executable leaves an empty hash and the message about the disc.
  VMManager::Internal::CurrentRunningElf().path = "host:missing.elf";
  VMManager::Internal::SetRunningCRC(0x0BADF00D);
  BaseSettings().SetStringValue("Achievements", "Username", "player");
  Achievements::NotifyGameChange(0, 0x0BADF00D);
  EXPECT_EQ(g_achievements_game_hash, "");
  EXPECT_NE(log.Text().find("Achievements: Failed to read ELF 'host:missing.elf' on disc: "), std::string::npos);
  iopHleClearHostRoot();
  g_emulator_config.HostFs = saved_host_fs;
}

} // namespace
