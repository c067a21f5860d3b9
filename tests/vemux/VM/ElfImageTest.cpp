// Executables: the size limits of a load, PS-X entry points, the CRC, failed loads, and the
// damaged copies of a GNU-built program that every query and dump must survive without reading
// outside the data. What the queries and dumps give for whole programs is checked against readelf
// by FileInfo.
#include "VmFilesTestSupport.h"

#include "common/Error.h"
#include "common/TraceChannels.h"
#include "vemux/VM/Files/ElfImage.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

namespace {

// A file of `size` bytes that holds `head` and then a hole.
std::string SparseFile(const ScratchDir& dir, const char* name, uint64_t size, const std::vector<uint8_t>& head)
{
  const std::string path = dir.File(name);
  WriteFileBytes(path, head);
  std::filesystem::resize_file(path, size);
  return path;
}

std::vector<uint8_t> ElfHead()
{
  std::vector<uint8_t> head = ReadFileBytes(VmFixture("elf/plain.elf"));
  head.resize(52);
  return head;
}

// The "ELF" channel on, for the dumps, while it lives.
class ElfChannelOn
{
public:
  ElfChannelOn() { g_ConsoleChannels.elf.enabled = true; }
  ~ElfChannelOn() { g_ConsoleChannels.elf.enabled = false; }
};

} // namespace

TEST(ElfImage, HostFileSizeLimits)
{
  ScratchDir dir;
  const struct
  {
    const char* name;
    uint64_t size;
    bool psx;
    const char* error; // null: it loads
  } kCases[] = {
    {"52.elf", 52, false, "Unexpected end of ELF file."},
    {"53.elf", 53, false, nullptr},
    {"limit-minus-1.elf", 0x0FFFFFFF, false, nullptr},
    {"limit.elf", 0x10000000, false, "Illegal ELF file size over 2GB!"},
    {"0.exe", 0, true, nullptr},
    {"40.exe", 40, true, nullptr},
  };
  for (const auto& c : kCases)
  {
    SCOPED_TRACE(c.name);
    const std::string path = SparseFile(dir, c.name, c.size, ElfHead());
    ElfImage elf;
    Error error;
    EXPECT_EQ(elf.LoadFromFile(path, c.psx, &error), c.error == nullptr);
    if (c.error)
    {
      EXPECT_EQ(error.description, c.error);
      EXPECT_TRUE(elf.GetData().empty());
      continue;
    }
    EXPECT_EQ(elf.GetData().size(), c.size);
    EXPECT_EQ(elf.GetFileName(), path);
    EXPECT_EQ(elf.IsPSX(), c.psx);
    std::filesystem::remove(path);
  }
  ElfImage elf;
  Error error;
  EXPECT_FALSE(elf.LoadFromFile(dir.File("missing.elf"), false, &error));
  EXPECT_EQ(error.description, "Failed to read ELF from '" + dir.File("missing.elf") + "'");
}

TEST(ElfImage, FailedLoadLeavesTheImageAsItWas)
{
  ElfImage elf;
  ASSERT_TRUE(elf.LoadFromFile(VmFixture("elf/plain.elf"), false, nullptr));
  const std::vector<uint8_t> data = elf.GetData();
  const auto text = elf.GetTextRange();
  EXPECT_FALSE(elf.LoadFromFile(VmFixture("elf/missing.elf"), false, nullptr));
  EXPECT_FALSE(elf.LoadFromFile(VmFixture("elf/hostile/cut-51.elf"), false, nullptr));
  EXPECT_EQ(elf.GetData(), data);
  EXPECT_EQ(elf.GetFileName(), VmFixture("elf/plain.elf"));
  EXPECT_EQ(elf.GetTextRange(), text);
  EXPECT_TRUE(elf.HasProgramHeaders() && elf.HasSectionHeaders());
}

TEST(ElfImage, PsxEntryPointNeedsTheWholeHeaderAndWarnsOfAShortText)
{
  const struct
  {
    const char* file;
    uint32_t entry;
    const char* warning;
  } kCases[] = {
    {"psx.exe", 0x80010000, nullptr},
    {"psx-40.exe", 0xFFFFFFFF, nullptr},
    {"psx-short-text.exe",
     0x80010000, "Incorrect file size in PS-EXE header: 8192 bytes should not be greater than 6144 bytes"},
    {"plain.elf", 0xFFFFFFFF, nullptr}, // no signature
  };
  for (const auto& c : kCases)
  {
    SCOPED_TRACE(c.file);
    ElfImage elf;
    ASSERT_TRUE(elf.LoadFromFile(VmFixture(std::string("elf/") + c.file), true, nullptr));
    LogCapture log;
    EXPECT_EQ(elf.GetEntryPoint(), c.entry);
    EXPECT_EQ(CountLines(log, "Incorrect file size in PS-EXE header"), c.warning ? 1u : 0u);
    if (c.warning)
    {
      EXPECT_EQ(CountLines(log, c.warning), 1u);
    }
    EXPECT_EQ(elf.GetTextRange(), (std::pair<uint32_t, uint32_t>(0, 0)));
    EXPECT_FALSE(elf.HasProgramHeaders() || elf.HasSectionHeaders());
  }
}

TEST(ElfImage, CrcIsTheXorOfWholeWords)
{
  ScratchDir dir;
  const std::vector<uint8_t> example = {0x01, 0, 0, 0, 0x02, 0, 0, 0, 0xFF};
  const std::vector<uint8_t> program = ReadFileBytes(VmFixture("elf/plain.elf"));
  // Every length up to 100 bytes past the first 32-byte blocks, against a plain word loop.
  for (size_t length = 53; length < 53 + 100; length++)
  {
    SCOPED_TRACE(length);
    std::vector<uint8_t> bytes(program.begin(), program.begin() + static_cast<std::ptrdiff_t>(length));
    const std::string path = dir.File("crc.exe");
    WriteFileBytes(path, bytes);
    ElfImage elf;
    ASSERT_TRUE(elf.LoadFromFile(path, true, nullptr));
    uint32_t expected = 0;
    for (size_t i = 0; i + 4 <= length; i += 4)
    {
      uint32_t word;
      std::memcpy(&word, &bytes[i], 4);
      expected ^= word;
    }
    EXPECT_EQ(elf.ComputeCRC(), expected);
  }
  for (const auto& [bytes, crc] : {std::pair{example, 3u}, std::pair{std::vector<uint8_t>{1, 2, 3}, 0u},
                                   std::pair{std::vector<uint8_t>{}, 0u}})
  {
    const std::string path = dir.File("small.exe");
    WriteFileBytes(path, bytes);
    ElfImage elf;
    ASSERT_TRUE(elf.LoadFromFile(path, true, nullptr));
    EXPECT_EQ(elf.ComputeCRC(), crc);
  }
  EXPECT_EQ(ElfImage().ComputeCRC(), 0u);
}

TEST(ElfImage, DamagedCopiesLoadAndReportWhatLiesOutsideTheData)
{
  ElfImage plain;
  ASSERT_TRUE(plain.LoadFromFile(VmFixture("elf/plain.elf"), false, nullptr));
  const auto plain_text = plain.GetTextRange();
  const uint32_t size = static_cast<uint32_t>(plain.GetData().size());
  const struct
  {
    const char* file;
    bool program_headers;
    bool section_headers;
    bool same_text;
    std::vector<std::string> lines; // each written exactly once
    const char* absent = nullptr;    // never written
  } kCases[] = {
    {"phoff-fffffff0.elf", false, true, false,
     {"(ELF) Program header offset 4294967280 is larger than file size " + std::to_string(size)}},
    {"phoff-past-end.elf", false, true, false,
     {"(ELF) Program header offset " + std::to_string(size) + " is larger than file size " + std::to_string(size)}},
    {"shoff-fffffff0.elf", true, false, true,
     {"(ELF) Section header offset 4294967280 is larger than file size " + std::to_string(size)}},
    {"phnum-ffff.elf", true, true, true, {"(ELF) Program headers from index"}},
    {"shnum-ffff.elf", true, true, true, {"(ELF) Section headers from index"}},
    {"last-section-cut.elf", true, true, true, {"(ELF) Section headers from index"}},
    {"phentsize-64.elf", true, true, true, {"(ELF) Size of program headers is not standard"}},
    {"shentsize-0.elf", true, true, true, {"(ELF) Size of section headers is not standard"}},
    {"sh-name-past-file.elf", true, true, true, {"(ELF) The name of section header 1 lies outside the file"},
     "ELF32 Section Header [1]"},
    {"sh-name-wraps.elf", true, true, true, {"(ELF) The name of section header 2 lies outside the file"},
     "ELF32 Section Header [2]"},
    {"sh-name-at-end.elf", true, true, true, {"(ELF) The name of section header 1 lies outside the file"}},
    {"sh-name-unterminated.elf", true, true, true, {"(ELF) The name of section header 1 lies outside the file"}},
    {"shstrndx-out-of-range.elf", true, true, true, {"(ELF) The name of section header 0 lies outside the file"},
     "ELF32 Section Header"},
    {"name-table-past-file.elf", true, true, true, {"(ELF) The name of section header 3 lies outside the file"},
     "ELF32 Section Header"},
    {"segment-wraps.elf", true, true, true, {}},
  };
  ElfChannelOn channel;
  for (const auto& c : kCases)
  {
    SCOPED_TRACE(c.file);
    LogCapture log;
    ElfImage elf;
    ASSERT_TRUE(elf.LoadFromFile(VmFixture(std::string("elf/hostile/") + c.file), false, nullptr));
    EXPECT_EQ(elf.HasProgramHeaders(), c.program_headers);
    EXPECT_EQ(elf.HasSectionHeaders(), c.section_headers);
    const std::pair<uint32_t, uint32_t> text = c.same_text ? plain_text : std::pair<uint32_t, uint32_t>(0, 0);
    EXPECT_EQ(elf.GetTextRange(), text);
    elf.DumpHeaders();
    for (const std::string& line : c.lines)
      EXPECT_EQ(CountLines(log, line), 1u) << line << "\n" << log.Text();
    if (c.absent)
    {
      EXPECT_EQ(CountLines(log, c.absent), 0u);
    }
  }
}

TEST(ElfImage, EveryCutCopySurvivesEveryQuery)
{
  ElfChannelOn channel;
  for (const auto& entry : std::filesystem::directory_iterator(VmFixture("elf/hostile")))
  {
    const std::string path = entry.path().string();
    SCOPED_TRACE(path);
    ElfImage elf;
    Error error;
    const bool loaded = elf.LoadFromFile(path, false, &error);
    EXPECT_EQ(loaded, entry.file_size() > 52) << error.description;
    elf.GetEntryPoint();
    elf.GetTextRange();
    elf.ComputeCRC();
    elf.DumpHeaders();
  }
}
