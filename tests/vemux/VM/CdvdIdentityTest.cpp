// Disc identification over genisoimage discs, one per kind of SYSTEM.CNF, and executables loaded
// by IOP-style paths from the disc and the host folder: each loaded segment against objcopy's
// binary form of it, damaged programs on the disc, and host paths that leave the boot folder
// (scripts/fixtures/discid).
#include "vemux/ScratchFiles.h"

#include "common/Error.h"
#include "common/FileContents.h"
#include "vemux/CDVD/CdvdSource.h"
#include "vemux/Config/Config.h"
#include "vemux/IopBios/IopHostFiles.h"
#include "vemux/VM/CdvdIdentity.h"
#include "vemux/VM/Files/ElfImage.h"
#include "vemux/VM/VMLifecycle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

std::string DiscFixture(const std::string& name)
{
  return std::string(DISCID_FIXTURES_DIR) + "/" + name;
}

std::vector<uint8_t> Bytes(const std::string& path)
{
  EXPECT_TRUE(std::filesystem::exists(path)) << path;
  return ReadFileBytes(path);
}

// The XOR of the whole little-endian words.
uint32_t WordXor(const std::vector<uint8_t>& bytes)
{
  uint32_t crc = 0;
  for (size_t i = 0; i + 4 <= bytes.size(); i += 4)
    crc ^= uint32_t{bytes[i]} | uint32_t{bytes[i + 1]} << 8 | uint32_t{bytes[i + 2]} << 16 | uint32_t{bytes[i + 3]} << 24;
  return crc;
}

struct LoadSegment
{
  uint32_t offset, vaddr, filesz, memsz;
  bool operator==(const LoadSegment&) const = default;
};

// readelf's reading of the program: its loaded segments and entry point.
struct ProgramFacts
{
  std::vector<LoadSegment> segments;
  uint32_t entry = 0;
};

ProgramFacts ReadelfFacts()
{
  ProgramFacts facts;
  std::ifstream in(DiscFixture("program.segments"));
  std::string line;
  while (std::getline(in, line))
  {
    std::istringstream fields(line);
    std::string first;
    fields >> first;
    if (first == "entry")
    {
      std::string entry;
      fields >> entry;
      facts.entry = static_cast<uint32_t>(std::stoul(entry, nullptr, 16));
      continue;
    }
    std::string vaddr, filesz, memsz;
    fields >> vaddr >> filesz >> memsz;
    facts.segments.push_back({static_cast<uint32_t>(std::stoul(first, nullptr, 16)),
                              static_cast<uint32_t>(std::stoul(vaddr, nullptr, 16)),
                              static_cast<uint32_t>(std::stoul(filesz, nullptr, 16)),
                              static_cast<uint32_t>(std::stoul(memsz, nullptr, 16))});
  }
  return facts;
}

uint32_t Word(const std::vector<uint8_t>& data, size_t at)
{
  uint32_t value = 0;
  std::memcpy(&value, data.data() + at, 4);
  return value;
}

// The loaded segments of an image, read from its program headers by the ELF32 layout.
std::vector<LoadSegment> LoadSegmentsOf(const std::vector<uint8_t>& data)
{
  std::vector<LoadSegment> segments;
  const uint32_t table = Word(data, 28);
  const uint32_t count = uint32_t{data[44]} | uint32_t{data[45]} << 8;
  for (uint32_t i = 0; i < count; ++i)
  {
    const size_t header = table + size_t{i} * 32;
    if (Word(data, header) == 1)
      segments.push_back({Word(data, header + 4), Word(data, header + 8), Word(data, header + 16), Word(data, header + 20)});
  }
  return segments;
}

// The first program header, in order, whose [vaddr, vaddr + memsz) holds the entry point: (vaddr,
// memsz), or (0, 0). Headers are read while they lie whole inside the data.
std::pair<uint32_t, uint32_t> EntrySegmentOf(const std::vector<uint8_t>& data)
{
  const uint64_t table = Word(data, 28);
  const uint32_t count = uint32_t{data[44]} | uint32_t{data[45]} << 8;
  const uint32_t entry = Word(data, 24);
  for (uint64_t header = table; header + 32 <= data.size() && header < table + uint64_t{count} * 32; header += 32)
  {
    const uint32_t vaddr = Word(data, header + 8);
    const uint32_t memsz = Word(data, header + 20);
    if (entry >= vaddr && entry < uint64_t{vaddr} + memsz)
      return {vaddr, memsz};
  }
  return {0, 0};
}

void InsertDisc(const std::string& image)
{
  cdvdCloseSource();
  cdvdSelectSource(CdvdSourceType::Iso);
  cdvdSetSourcePath(CdvdSourceType::Iso, DiscFixture(image));
  Error error;
  ASSERT_TRUE(cdvdOpenSource(&error)) << error.description;
}

class DiscInDrive : public ::testing::Test
{
protected:
  void TearDown() override
  {
    cdvdCloseSource();
    cdvdClearSourcePaths();
  }
};

constexpr uint32_t kProgram = 1; // the checksum of program.elf is expected
constexpr uint32_t kNone = 0;

struct CnfCase
{
  const char* disc;
  uint8_t kind;
  std::string elf_path;
  const char* serial;
  std::string version;
  uint32_t crc;
  std::vector<std::string> log; // lines written, each exactly once
};

const std::string kNotAGame = "Failed to get ELF name: Disc image is *not* a PlayStation or PS2 game";
const std::string kMalformed = "(SYSTEM.CNF) Unusual or malformed entry in SYSTEM.CNF ignored:";

const CnfCase kCnfCases[] = {
  {"boot2-serial", 2, "cdrom0:\\SLUS_299.17;1", "SLUS-29917", "1.00", kProgram,
   {"(SYSTEM.CNF) Detected PS2 Disc = cdrom0:\\SLUS_299.17;1", "(SYSTEM.CNF) Software version = 1.00",
    "(SYSTEM.CNF) Disc region type = NTSC", "cdvdLoadElf(): 'cdrom0:\\SLUS_299.17;1' -> 'SLUS_299.17' in ISO."}},
  // Not a serial's form: no serial, but the program still loads.
  {"boot2-main-elf", 2, "cdrom0:\\MAIN.ELF;1", "", "1.01", kProgram, {}},
  {"boot-ps1", 1, "cdrom:\\\\SLPS_000.01;1", "SLPS-00001", "", kProgram,
   {"(SYSTEM.CNF) Detected PSX/PSone Disc = cdrom:\\\\SLPS_000.01;1"}},
  {"crlf", 2, "cdrom0:\\SLUS_299.17;1", "SLUS-29917", "1.10", kProgram, {}},
  {"tabs-and-no-spaces", 2, "cdrom0:\\SLUS_299.17;1", "SLUS-29917", "2.00", kProgram, {}},
  {"blank-lines", 2, "cdrom0:\\SLUS_299.17;1", "SLUS-29917", "1.00", kProgram, {}},
  {"no-version-suffix", 2, "cdrom0:\\SLUS_299.17", "SLUS-29917", "", kProgram, {}},
  // The serial is what follows the last ':' when there is no '\'.
  {"no-separator", 2, "cdrom:SLUS_299.17;1", "SLUS-29917", "", kProgram, {}},
  {"lower-case-name", 2, "cdrom0:\\slus_299.17;1", "SLUS-29917", "", kProgram, {}},
  // Only the leading separators are skipped: DATA/MAIN.ELF is looked up.
  {"forward-slashes", 2, "cdrom0:///DATA/MAIN.ELF", "", "", kProgram,
   {"cdvdLoadElf(): 'cdrom0:///DATA/MAIN.ELF' -> 'DATA/MAIN.ELF' in ISO."}},
  {"boot-after-boot2", 1, "cdrom:\\SLPS_000.01;1", "SLPS-00001", "", kProgram, {}},
  {"boot2-after-boot", 2, "cdrom0:\\SLUS_299.17;1", "SLUS-29917", "", kProgram, {}},
  {"last-boot2-wins", 2, "cdrom0:\\SLUS_299.17;1", "SLUS-29917", "1.02", kProgram, {}},
  // An empty value on the last line is set aside with a warning; earlier it sets an empty path.
  {"empty-boot2-last", 0, "", "", "1.00", kNone, {kMalformed, "  BOOT2 =", kNotAGame}},
  // An empty path names no disc device, so the load declines without a reason.
  {"empty-boot2-earlier", 2, "", "", "1.00", kNone, {"Failed to load ELF info for : "}},
  {"no-boot-line", 0, "", "", "1.00", kNone, {kNotAGame}},
  {"lower-case-keys", 0, "", "", "", kNone, {kNotAGame}},
  {"spaced-key", 0, "", "", "", kNone, {kNotAGame}},
  {"empty", 0, "", "", "", kNone, {kNotAGame}},
  {"missing-program", 2, "cdrom0:\\SLUS_999.99;1", "SLUS-99999", "1.00", kNone,
   {"Failed to load ELF info for cdrom0:\\SLUS_999.99;1: "}},
  // The disc's checksum comes from the disc only.
  {"other-device", 2, "host:SLUS_299.17", "SLUS-29917", "", kNone, {"Failed to load ELF info for host:SLUS_299.17: "}},
  // Split at the first '='; the serial is cut at the last ';', the file name at the first.
  {"equals-in-value", 2, "cdrom0:\\SLUS_299.17;1 = extra", "SLUS-29917", "a=b", kProgram, {}},
  {"lines-without-equals", 2, "cdrom0:\\SLUS_299.17;1", "SLUS-29917", "", kProgram, {kMalformed, "  ="}},
  {"binary-bytes", 2, "cdrom0:\\SLUS_299.17;1", "SLUS-29917", std::string("1\0" "2", 3), kProgram, {}},
  {"long-version", 2, "cdrom0:\\SLUS_299.17;1", "SLUS-29917", std::string(100000, '7'), kProgram, {}},
  {"long-path", 2, "cdrom0:\\" + std::string(70000, 'A'), "", "", kNone, {}},
  {"missing", 0, "", "", "", kNone, {"Failed to get ELF name: "}},
};

size_t LinesStartingWith(const std::string& log, const std::string& start)
{
  size_t count = 0;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);)
    count += line.compare(0, start.size(), start) == 0;
  return count;
}

} // namespace

TEST_F(DiscInDrive, SystemCnfGivesTheKindPathSerialVersionAndChecksum)
{
  const uint32_t program_crc = WordXor(Bytes(DiscFixture("program.elf")));
  for (const CnfCase& c : kCnfCases)
  {
    SCOPED_TRACE(c.disc);
    InsertDisc(std::string("cnf-") + c.disc + ".iso");
    std::string serial = "stale", elf_path = "stale", version = "stale";
    uint32_t crc = 0xDEADBEEF;
    uint8_t kind = 0xEE;
    LogCapture log;
    cdvdIdentifyDisc(&serial, &elf_path, &version, &crc, &kind);
    EXPECT_EQ(kind, c.kind);
    EXPECT_EQ(elf_path, c.elf_path);
    EXPECT_EQ(serial, c.serial);
    EXPECT_EQ(version, c.version);
    EXPECT_EQ(crc, c.crc == kProgram ? program_crc : 0u);
    const std::string text = log.Text();
    for (const std::string& line : c.log)
      EXPECT_EQ(LinesStartingWith(text, line), 1u) << line << "\n" << text.substr(0, 2000);
    // Every output may be left out.
    cdvdIdentifyDisc(nullptr, nullptr, nullptr, nullptr, nullptr);
  }
}

TEST_F(DiscInDrive, LoadedProgramsHoldEachLoadSegmentAsObjcopyWritesIt)
{
  const ProgramFacts facts = ReadelfFacts();
  ASSERT_EQ(facts.segments.size(), 3u);
  // The fixture's last segment has zeroed data beyond its file bytes.
  EXPECT_GT(facts.segments[2].memsz, facts.segments[2].filesz);
  const std::vector<uint8_t> file = Bytes(DiscFixture("program.elf"));

  ScratchDir dir;
  std::filesystem::create_directory(dir.path() / "game");
  const std::string boot = (dir.path() / "game" / "program.elf").string();
  std::filesystem::copy_file(DiscFixture("program.elf"), boot);
  VMManager::Internal::InstallMachineLinks();
  VMManager::Internal::HostElfBootPath() = boot;
  iopHleSetHostRoot(boot);
  InsertDisc("cnf-boot2-serial.iso");

  for (const char* path : {"cdrom0:\\SLUS_299.17;1", "cdrom:\\\\SLPS_000.01", "cdrom0:///DATA/MAIN.ELF",
                           "cdrom0:\\data\\main.elf;1", "host:program.elf", "host1:program.elf"})
  {
    SCOPED_TRACE(path);
    ElfImage elf;
    Error error;
    ASSERT_TRUE(cdvdLoadElf(elf, path, false, &error)) << error.description;
    EXPECT_EQ(elf.GetData(), file);
    const std::vector<LoadSegment> segments = LoadSegmentsOf(elf.GetData());
    ASSERT_EQ(segments, facts.segments);
    for (size_t i = 0; i < segments.size(); ++i)
    {
      const auto begin = elf.GetData().begin() + segments[i].offset;
      EXPECT_EQ(std::vector<uint8_t>(begin, begin + segments[i].filesz),
                Bytes(DiscFixture("segment-" + std::to_string(i) + ".bin")))
        << "segment " << i;
    }
    EXPECT_EQ(elf.GetEntryPoint(), facts.entry);
    EXPECT_EQ(elf.GetTextRange(), std::make_pair(facts.segments[0].vaddr, facts.segments[0].memsz));
    EXPECT_EQ(elf.ComputeCRC(), WordXor(file));
  }
  VMManager::Internal::HostElfBootPath().clear();
  iopHleClearHostRoot();
}

TEST_F(DiscInDrive, DamagedProgramsOnTheDiscAreReadNoFurtherThanTheirBytes)
{
  InsertDisc("programs.iso");
  const struct
  {
    const char* name;
    const char* error; // null when the load succeeds
    uint32_t entry;
  } kCases[] = {
    {"GAME.ELF", nullptr, ReadelfFacts().entry},
    {"TINY.ELF", "Unexpected end of ELF file.", 0},
    {"EMPTY.ELF", "Unexpected end of ELF file.", 0},
    // 65535 program headers: the walk stops where the file ends.
    {"PHNUM.ELF", nullptr, 0x7FFFFFF0},
    {"PHOFF.ELF", nullptr, ReadelfFacts().entry},
    // Offsets and sizes past the file and ranges around 4 GiB, none holding the entry point.
    {"SEGMENTS.ELF", nullptr, 0x000FFFFC},
  };
  for (const auto& c : kCases)
  {
    SCOPED_TRACE(c.name);
    ElfImage elf;
    Error error;
    const bool loaded = cdvdLoadElf(elf, std::string("cdrom0:\\") + c.name + ";1", false, &error);
    ASSERT_EQ(loaded, c.error == nullptr) << error.description;
    if (!loaded)
    {
      EXPECT_EQ(error.description, c.error);
      continue;
    }
    const std::vector<uint8_t> file = Bytes(DiscFixture(std::string("programs/") + c.name));
    EXPECT_EQ(elf.GetData(), file);
    EXPECT_EQ(elf.GetEntryPoint(), c.entry);
    EXPECT_EQ(elf.GetTextRange(), EntrySegmentOf(file));
    EXPECT_EQ(elf.ComputeCRC(), WordXor(file));
    elf.DumpHeaders();
  }
}

TEST_F(DiscInDrive, DiscLoadsThatFailSayWhy)
{
  InsertDisc("programs.iso");
  const struct
  {
    const char* path;
    const char* error; // the start of the reason
  } kCases[] = {
    {"cdrom0:\\", "ISO filename is empty."},
    {"cdrom0:\\\\/;1", "ISO filename is empty."},
    {"cdrom0:\\NOTHERE.ELF;1", ""},
    {"cdrom0:\\GAME.ELF\\MORE;1", ""},
  };
  for (const auto& c : kCases)
  {
    SCOPED_TRACE(c.path);
    ElfImage elf;
    Error error;
    EXPECT_FALSE(cdvdLoadElf(elf, c.path, false, &error));
    EXPECT_FALSE(error.description.empty());
    EXPECT_EQ(error.description.rfind(c.error, 0), 0u) << error.description;
  }
}

TEST(CdvdIdentity, SerialsComeFromTheBootPathWhenItLooksLikeOne)
{
  struct Case
  {
    const char* path;
    const char* serial;
  };
  constexpr Case kCases[] = {
    {"cdrom0:\\ABCD_123.45;1", "ABCD-12345"},
    {"cdrom0:\\MAIN.ELF;1", ""},
    {"cdrom:\\\\ABCD_000.01", "ABCD-00001"},
    {"cdrom0:abcd-123.45", "ABCD-12345"},
  };
  for (const Case& c : kCases)
    EXPECT_EQ(cdvdSerialFromElfPath(c.path), c.serial) << c.path;
}

TEST(CdvdIdentity, HostPathsStayInTheBootFolderAndOtherDevicesAreRefused)
{
  // game/ holds the boot program and another; a program beside the folder must stay out of reach.
  ScratchDir dir;
  std::filesystem::create_directories(dir.path() / "game" / "sub");
  const std::string boot = (dir.path() / "game" / "program.elf").string();
  const std::string outside = (dir.path() / "outside.elf").string();
  for (const std::string& copy : {boot, (dir.path() / "game" / "other.elf").string(), outside})
    std::filesystem::copy_file(DiscFixture("program.elf"), copy);
  VMManager::Internal::InstallMachineLinks();
  VMManager::Internal::HostElfBootPath() = boot;
  iopHleSetHostRoot(boot);

  const struct
  {
    std::string path;
    bool host_fs;
    bool loads;
  } kCases[] = {
    {"host:program.elf", true, true},
    {"host1:other.elf", true, true},
    {"host:sub/../other.elf", true, true},
    {"host:" + boot, true, true},
    {"host:../outside.elf", true, false},
    {"host:sub/../../outside.elf", true, false},
    {"host:..\\outside.elf", true, false},
    {"host:" + outside, true, false},
    {"host:", true, false},
    // Without host file access only the boot program itself is served.
    {"host:program.elf", false, true},
    {"host:other.elf", false, false},
  };
  for (const auto& c : kCases)
  {
    SCOPED_TRACE(c.path + (c.host_fs ? " (host files on)" : " (host files off)"));
    g_emulator_config.HostFs = c.host_fs;
    ElfImage elf;
    Error error;
    EXPECT_EQ(cdvdLoadElf(elf, c.path, false, &error), c.loads) << error.description;
    if (c.loads)
    {
      EXPECT_EQ(elf.GetData(), Bytes(DiscFixture("program.elf")));
    }
    else
    {
      EXPECT_TRUE(elf.GetData().empty());
      EXPECT_EQ(error.description.rfind("Failed to read ELF from '", 0), 0u) << error.description;
    }
  }
  g_emulator_config.HostFs = false;

  LogCapture log;
  ElfImage elf;
  Error error;
  EXPECT_FALSE(cdvdLoadElf(elf, "mc0:boot.elf", false, &error));
  EXPECT_TRUE(error.description.empty());
  EXPECT_EQ(LinesStartingWith(log.Text(), "cdvdLoadElf(): Unknown device in ELF path 'mc0:boot.elf'"), 1u);
  VMManager::Internal::HostElfBootPath().clear();
  iopHleClearHostRoot();
}
