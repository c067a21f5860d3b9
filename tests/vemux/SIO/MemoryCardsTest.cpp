// The memory-card folder's listing against the same rules applied by a Python script over
// os.scandir, and card creation's refusals.
#include "vemux/ScratchFiles.h"

#include "gs/Renderers/Common/ToolRun.h"
#include "vemux/Config/Config.h"
#include "vemux/Config/EmuFolders.h"
#include "vemux/SIO/MemoryCards.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

class MemoryCardsTest : public testing::Test
{
protected:
  MemoryCardsTest() : m_saved_folder(EmuFolders::MemoryCards)
  {
    EmuFolders::MemoryCards = dir.path().string();
    for (auto& slot : g_emulator_config.MemoryCards)
      slot.Filename.clear();
  }
  ~MemoryCardsTest() override
  {
    EmuFolders::MemoryCards = m_saved_folder;
    for (auto& slot : g_emulator_config.MemoryCards)
      slot.Filename.clear();
  }

  void File(const std::string& name, uintmax_t size, const std::string& head = "")
  {
    std::ofstream(dir.File(name.c_str()), std::ios::binary) << head;
    std::filesystem::resize_file(dir.File(name.c_str()), size);
  }

  ScratchDir dir;

private:
  std::string m_saved_folder;
};

// The listing's rules, applied to the folder independently: "name|type|file type|formatted".
const char* kPythonListing = R"PY(
import os, sys
sizes = {8650752: 1, 8388608: 1, 17301504: 2, 16777216: 2, 34603008: 3, 33554432: 3,
         69206016: 4, 67108864: 4, 131072: 5}
skip = set(sys.argv[2:])
out = []
for e in os.scandir(sys.argv[1]):
    n = e.name
    if len(n) <= 3 or not n.endswith((".ps2", ".mcr", ".mcd", ".bin", ".mc2")) or n in skip:
        continue
    if e.is_dir():
        if os.path.isfile(os.path.join(e.path, "_vemux_superblock")):
            out.append((n, 2, 0, 0))
        continue
    size = e.stat().st_size
    if size < 131072:
        continue
    head = open(e.path, "rb").read(27)
    out.append((n, 1, sizes.get(size, 0), int(head == b"Sony PS2 Memory Card Format" or head[:2] == b"MC")))
for n, t, f, fm in sorted(out, key=lambda c: c[0].encode()):
    print(f"{n}|{t}|{f}|{fm}")
)PY";

std::string Listing(bool include_in_use)
{
  std::string text;
  for (const MemoryCardEntry& card : ListMemoryCards(include_in_use))
  {
    text += card.name + "|" + std::to_string(static_cast<int>(card.type)) + "|" +
            std::to_string(static_cast<int>(card.file_type)) + "|" + std::to_string(card.formatted) + "\n";
  }
  return text;
}

TEST_F(MemoryCardsTest, ListingFollowsTheFolderRules)
{
  const std::pair<const char*, uintmax_t> kFiles[] = {
    {"A8.ps2", 8650752},   {"B8.mcd", 8388608},   {"C16.bin", 17301504}, {"D16.mc2", 16777216},
    {"E32.ps2", 34603008}, {"F32.ps2", 33554432}, {"G64.ps2", 69206016}, {"H64.ps2", 67108864},
    {"I1.mcr", 131072},    {"J.ps2", 131071},     {"K.PS2", 131072},     {"odd.ps2", 200000},
    {"mcr", 131072},       {".ps2", 131072},      {".hidden.ps2", 131072}, {"plain.txt", 131072},
  };
  for (const auto& [name, size] : kFiles)
    File(name, size);
  File("Fmt.ps2", 8650752, "Sony PS2 Memory Card Format 1.2");
  File("Mc.mcr", 131072, "MC");
  std::filesystem::create_directories(dir.File("Work.ps2"));
  std::ofstream(dir.File("Work.ps2/_vemux_superblock"));
  std::filesystem::create_directories(dir.File("Bare.ps2"));
  std::filesystem::create_directories(dir.File("folder.txt"));
  std::ofstream(dir.File("folder.txt/_vemux_superblock"));

  const std::string script = "python3 -c '" + std::string(kPythonListing) + "' '" + dir.path().string() + "'";
  const ToolResult all = RunTool(script);
  ASSERT_EQ(all.status, 0);
  EXPECT_EQ(Listing(true), all.output);
  EXPECT_NE(all.output.find("Work.ps2|2|0|0\n"), std::string::npos);
  EXPECT_NE(all.output.find("Fmt.ps2|1|1|1\n"), std::string::npos);

  // The running configuration's cards are left out unless asked for.
  g_emulator_config.MemoryCards[0].Filename = "A8.ps2";
  g_emulator_config.MemoryCards[5].Filename = "Work.ps2";
  EXPECT_EQ(Listing(false), RunTool(script + " A8.ps2 Work.ps2").output);
  EXPECT_EQ(Listing(true), all.output);

  ASSERT_TRUE(GetMemoryCardInfo("Work.ps2").has_value());
  EXPECT_EQ(GetMemoryCardInfo("Work.ps2")->type, MemoryCardType::Folder);
  EXPECT_EQ(GetMemoryCardInfo("I1.mcr")->file_type, MemoryCardFileType::PS1);
  EXPECT_FALSE(GetMemoryCardInfo("Bare.ps2").has_value());
  EXPECT_FALSE(GetMemoryCardInfo("J.ps2").has_value());
  EXPECT_FALSE(GetMemoryCardInfo("missing.ps2").has_value());
  EXPECT_FALSE(GetMemoryCardInfo("../A8.ps2").has_value());
}

TEST_F(MemoryCardsTest, CreationNeverReplacesAnything)
{
  File("Short.ps2", 100, "keep");
  EXPECT_FALSE(CreateMemoryCard("Short.ps2", MemoryCardType::File, MemoryCardFileType::PS2_8MB));
  EXPECT_EQ(std::filesystem::file_size(dir.File("Short.ps2")), 100u);
  std::filesystem::create_directories(dir.File("Dir.ps2"));
  EXPECT_FALSE(CreateMemoryCard("Dir.ps2", MemoryCardType::Folder, MemoryCardFileType::Unknown));
  EXPECT_FALSE(std::filesystem::exists(dir.File("Dir.ps2/_vemux_superblock")));
  EXPECT_FALSE(CreateMemoryCard("../Out.ps2", MemoryCardType::File, MemoryCardFileType::PS1));
  EXPECT_FALSE(CreateMemoryCard("Bad.ps2", MemoryCardType::File, MemoryCardFileType::Unknown));
  EXPECT_EQ(RunTool("ls -A '" + dir.path().string() + "'").output, "Dir.ps2\nShort.ps2\n");

  // A leftover of a creation cut short does not stand in the way.
  File(".New.mcr.creating", 5);
  EXPECT_TRUE(CreateMemoryCard("New.mcr", MemoryCardType::File, MemoryCardFileType::PS1));
  EXPECT_EQ(RunTool("ls -A '" + dir.path().string() + "'").output, "Dir.ps2\nNew.mcr\nShort.ps2\n");
}

} // namespace
