// The drive checked by tools nobody here wrote: its identify data decoded by hdparm, an ext2 file
// system written through WRITE DMA EXT and read back by e2fsprogs, and a partition table made by
// sfdisk read through READ DMA and READ SECTORS.
#include "AtaHost.h"

#include "common/FileSystem.h"
#include "vemux/DEV9/AtaDevice.h"
#include "vemux/DEV9/Dev9State.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>

namespace {

using namespace AtaHost;

// Standard output of a shell command; `input` goes to its standard input when given.
std::string RunTool(const std::string& command, const std::string& input = {})
{
  std::string full = command;
  std::string inputPath;
  if (!input.empty())
  {
    char path[] = "/tmp/vemux-ata-input-XXXXXX";
    close(mkstemp(path));
    inputPath = path;
    std::ofstream(inputPath) << input;
    full += " < " + inputPath;
  }
  std::string output;
  if (FILE* pipe = popen(full.c_str(), "r"))
  {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
      output.append(buffer, n);
    pclose(pipe);
  }
  if (!inputPath.empty())
    std::filesystem::remove(inputPath);
  return output;
}

// The identify words as hex text, eight to a line, the way hdparm --Istdin reads them.
std::string HexWords(const Bytes& identify)
{
  std::ostringstream text;
  for (size_t i = 0; i < identify.size(); i += 2)
  {
    char word[8];
    std::snprintf(word, sizeof(word), "%04x", identify[i] | identify[i + 1] << 8);
    text << word << ((i / 2) % 8 == 7 ? "\n" : " ");
  }
  return text.str();
}

std::string Field(const std::string& text, const std::string& pattern)
{
  std::smatch match;
  if (std::regex_search(text, match, std::regex(pattern)))
    return match[1];
  return "(missing)";
}

using AtaTools = AtaFixture;

TEST_F(AtaTools, HdparmDecodesTheIdentifyData)
{
  const uint64_t lba28Max = 0x0FFFFFFF;
  const uint64_t sizes[] = {(1ull << 30) / 512, lba28Max - 1, lba28Max, lba28Max + 1, (40ull << 30) / 512};
  for (uint64_t sectors : sizes)
  {
    SCOPED_TRACE(sectors);
    dev9.ata->Close();
    OpenImage(sectors * 512);
    const Bytes identify = Identify();
    ASSERT_EQ(identify.size(), 512u);
    const std::string decoded = RunTool("hdparm --Istdin", HexWords(identify));
    EXPECT_EQ(Field(decoded, R"(Model Number:\s+(\S+))"), "VEMUX-DEV9-ATA-HDD");
    EXPECT_EQ(Field(decoded, R"(Serial Number:\s+(\S+))"), "VEMUX-DEV9-ATA-HDD");
    EXPECT_EQ(Field(decoded, R"(Firmware Revision:\s+(\S+))"), "FIRM100");
    EXPECT_EQ(Field(decoded, R"(LBA    user addressable sectors:\s+(\d+))"),
              std::to_string(std::min(sectors, lba28Max)));
    if (sectors > lba28Max)
      EXPECT_EQ(Field(decoded, R"(LBA48  user addressable sectors:\s+(\d+))"), std::to_string(sectors));
    else
      EXPECT_EQ(decoded.find("LBA48  user addressable"), std::string::npos);
    EXPECT_EQ(Field(decoded, R"(DMA:\s+([^\n]*\S))"), "mdma0 mdma1 *mdma2 udma0 udma1 udma2 udma3 udma4 udma5 udma6");
    EXPECT_NE(decoded.find("Checksum: correct"), std::string::npos) << decoded;
  }
}

TEST_F(AtaTools, FileSystemWrittenThroughTheDriveReadsBackIntact)
{
  // Files of random sizes and bytes, some in a folder.
  const std::string tree = scratch + "/tree";
  std::filesystem::create_directories(tree + "/sub");
  std::mt19937 random(79);
  std::vector<std::string> names;
  for (int i = 0; i < 24; i++)
  {
    const std::string name = (i % 3 ? "" : "sub/") + std::string("file") + std::to_string(i);
    Bytes content(random() % 200000);
    for (uint8_t& b : content)
      b = static_cast<uint8_t>(random());
    std::ofstream(tree + "/" + name, std::ios::binary)
      .write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
    names.push_back(name);
  }
  const std::string fsImage = scratch + "/fs.ext2";
  ASSERT_EQ(std::system(("mke2fs -q -F -t ext2 -b 1024 -d " + tree + " " + fsImage + " 8M").c_str()), 0);
  const Bytes fs = FileSystem::LoadFileBytes(fsImage.c_str()).value_or(Bytes());
  ASSERT_EQ(fs.size(), 8u << 20);

  // A 48-bit drive; the file system goes in at its start in runs of 1 to 300 sectors.
  OpenImage((0x10000000ull + 0x10000) * 512);
  for (uint64_t sector = 0; sector < fs.size() / 512;)
  {
    const uint64_t run = std::min<uint64_t>(1 + random() % 300, fs.size() / 512 - sector);
    const Bytes piece(fs.begin() + static_cast<std::ptrdiff_t>(sector * 512),
                      fs.begin() + static_cast<std::ptrdiff_t>((sector + run) * 512));
    ASSERT_TRUE(WriteDma(sector, piece, true)) << sector;
    sector += run;
  }
  dev9.ata->Close();

  const std::string image = ImagePath();
  EXPECT_EQ(std::system(("e2fsck -fn " + image + " > /dev/null 2>&1").c_str()), 0);
  for (const std::string& name : names)
  {
    SCOPED_TRACE(name);
    const std::string out = scratch + "/dumped";
    std::system(("debugfs -R 'dump /" + name + " " + out + "' " + image + " > /dev/null 2>&1").c_str());
    const std::optional<Bytes> dumped = FileSystem::LoadFileBytes(out.c_str());
    const std::optional<Bytes> original = FileSystem::LoadFileBytes((tree + "/" + name).c_str());
    ASSERT_TRUE(dumped && original);
    EXPECT_TRUE(*dumped == *original) << dumped->size() << " bytes against " << original->size();
    std::filesystem::remove(out);
  }
}

TEST_F(AtaTools, PartitionTableReadsAsSfdiskWroteIt)
{
  const std::string image = ImagePath();
  std::ofstream(image).close();
  std::filesystem::resize_file(image, 64 << 20);
  ASSERT_EQ(std::system(("printf 'label: dos\\nstart=2048, size=30000, type=83\\nstart=40960, type=82\\n' | sfdisk -q " +
                         image + " > /dev/null").c_str()),
            0);
  const std::string dump = RunTool("sfdisk -d " + image);
  std::vector<std::string> expected;
  const std::regex line(R"(start=\s*(\d+), size=\s*(\d+), type=(\w+))");
  for (std::sregex_iterator it(dump.begin(), dump.end(), line), end; it != end; ++it)
    expected.push_back((*it)[1].str() + " " + (*it)[2].str() + " " + (*it)[3].str());
  ASSERT_EQ(expected.size(), 2u) << dump;

  ASSERT_EQ(dev9.ata->Open(image), 0);
  const Bytes viaDma = ReadDma(0, 1, false);
  const Bytes viaPio = ReadPio(0, 1);
  ASSERT_EQ(viaDma.size(), 512u);
  EXPECT_EQ(viaPio, viaDma);
  EXPECT_EQ(viaDma[510], 0x55);
  EXPECT_EQ(viaDma[511], 0xAA);
  std::vector<std::string> read;
  for (int p = 0; p < 4; p++)
  {
    const uint8_t* entry = viaDma.data() + 446 + 16 * p;
    const uint32_t start = entry[8] | entry[9] << 8 | entry[10] << 16 | static_cast<uint32_t>(entry[11]) << 24;
    const uint32_t size = entry[12] | entry[13] << 8 | entry[14] << 16 | static_cast<uint32_t>(entry[15]) << 24;
    if (size == 0)
      continue;
    char type[8];
    std::snprintf(type, sizeof(type), "%x", entry[4]);
    read.push_back(std::to_string(start) + " " + std::to_string(size) + " " + type);
  }
  EXPECT_EQ(read, expected);
}

} // namespace
