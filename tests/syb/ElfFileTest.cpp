#include "syb/elf.h"

#include "SymbolFileTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

using syb::u32;
using syb::u8;

namespace {

constexpr const char* kElfFixtures[] = {"game.elf", "game-stripped.elf", "game.o", "game-moved.elf"};

// The image in the plain form the fixture script writes for readelf and pyelftools.
std::vector<std::string> Describe(const syb::ElfImage& elf)
{
  std::vector<std::string> lines;
  char line[512];
  std::snprintf(line, sizeof(line), "entry %x", elf.file_header.e_entry);
  lines.push_back(line);
  for (size_t i = 0; i < elf.sections.size(); i++)
  {
    const syb::ElfSectionHeader& h = elf.sections[i].header;
    std::snprintf(line, sizeof(line), "section %zu %s %x %x %x %x %x %x", i, elf.sections[i].name.c_str(), h.sh_type,
                  h.sh_flags, h.sh_addr, h.sh_offset, h.sh_size, h.sh_link);
    lines.push_back(line);
  }
  for (const syb::ElfProgramHeader& p : elf.segments)
  {
    std::snprintf(line, sizeof(line), "segment %x %x %x", p.p_offset, p.p_vaddr, p.p_filesz);
    lines.push_back(line);
  }
  return lines;
}

std::string Hex(std::span<const u8> bytes)
{
  std::string text;
  char digits[3];
  for (const u8 byte : bytes)
  {
    std::snprintf(digits, sizeof(digits), "%02x", byte);
    text += digits;
  }
  return text;
}

syb::ElfProgramHeader Segment(u32 offset, u32 vaddr, u32 filesz)
{
  syb::ElfProgramHeader segment{};
  segment.p_offset = offset;
  segment.p_vaddr = vaddr;
  segment.p_filesz = filesz;
  segment.p_memsz = filesz + 0x100; // never served
  return segment;
}

// 0x40 bytes of file holding 0..0x3F, with two segments that continue each other's addresses.
syb::ElfImage TwoSegments()
{
  syb::ElfImage elf;
  for (int i = 0; i < 0x40; i++)
    elf.image.push_back(static_cast<u8>(i));
  elf.segments = {Segment(0x00, 0x1000, 0x10), Segment(0x10, 0x1010, 0x10), Segment(0x38, 0x2000, 0x10)};
  return elf;
}

} // namespace

TEST(SybElfFile, SectionsSegmentsAndEntryMatchReadelfAndPyelftools)
{
  for (const char* name : kElfFixtures)
  {
    SCOPED_TRACE(name);
    syb::Outcome<syb::ElfImage> elf = syb::parse_elf_file(ReadFixture(name));
    ASSERT_TRUE(elf.success()) << elf.failure().message;
    const std::vector<std::string> ours = Describe(*elf);
    EXPECT_EQ(ours, ReadFixtureLines(std::string(name) + ".readelf.txt"));
    EXPECT_EQ(ours, ReadFixtureLines(std::string(name) + ".pyelftools.txt"));
  }
}

TEST(SybElfFile, SpansAtAddressesHoldTheSegmentBytesPyelftoolsReads)
{
  for (const char* name : kElfFixtures)
  {
    SCOPED_TRACE(name);
    syb::Outcome<syb::ElfImage> elf = syb::parse_elf_file(ReadFixture(name));
    ASSERT_TRUE(elf.success()) << elf.failure().message;
    for (const std::string& line : ReadFixtureLines(std::string(name) + ".spans.txt"))
    {
      SCOPED_TRACE(line);
      std::istringstream fields(line);
      std::string word, bytes;
      u32 address = 0, size = 0;
      fields >> word >> std::hex >> address >> size >> bytes;
      const std::optional<std::span<const u8>> span = elf->span_at_address(address, size);
      ASSERT_TRUE(span.has_value());
      EXPECT_EQ(Hex(*span), bytes);
    }
  }
}

TEST(SybElfFile, SpansComeFromOneSegmentsFileBytesOnly)
{
  const syb::ElfImage elf = TwoSegments();
  struct Case
  {
    u32 address, size;
    bool served;
    u32 first_byte;
  };
  const Case cases[] = {
    {0x1004, 8, true, 0x04},
    {0x1010, 4, true, 0x10},
    {0x100C, 8, false, 0},       // runs past the first segment, although the second continues it
    {0x1010, 0, true, 0x10},     // size 0 at the first segment's end is served, empty
    {0x101C, 4, true, 0x1C},     // the second segment's last bytes
    {0x101D, 4, false, 0},       // past p_filesz: the memory-only part is never served
    {0x0FFF, 2, false, 0},
    {0xFFFFFFFF, 2, false, 0},   // the range's end wraps around
    {0x2000, 8, true, 0x38},     // the third segment ends where the file does
    {0x2004, 8, false, 0},       // its file bytes run out before p_filesz
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(testing::Message() << std::hex << c.address << "+" << c.size);
    const std::optional<std::span<const u8>> span = elf.span_at_address(c.address, c.size);
    ASSERT_EQ(span.has_value(), c.served);
    if (!c.served)
      continue;
    EXPECT_EQ(span->size(), c.size);
    EXPECT_EQ(span->data(), elf.image.data() + c.first_byte);
  }
}

TEST(SybElfFile, EntryPointSegmentIsTheLastOneHoldingTheEntry)
{
  syb::ElfImage elf;
  elf.segments = {Segment(0, 0x1000, 0x100), Segment(0, 0x1080, 0x100), Segment(0, 0x3000, 0x10)};
  elf.file_header.e_entry = 0x1090;
  EXPECT_EQ(elf.entry_point_segment(), &elf.segments[1]);
  elf.file_header.e_entry = 0x1000;
  EXPECT_EQ(elf.entry_point_segment(), &elf.segments[0]);
  elf.file_header.e_entry = 0x1180; // one past the later segment
  EXPECT_EQ(elf.entry_point_segment(), nullptr);
  elf.segments.clear();
  EXPECT_EQ(elf.entry_point_segment(), nullptr);
}

TEST(SybElfFile, LookupFindsTheFirstSectionOfExactlyThatName)
{
  std::vector<u8> bytes = ReadFixture("game.elf");
  // .strtab takes .symtab's name, and is found second.
  Put32(bytes, SectionHeaderOffset(bytes, ".strtab"), Get32(bytes, SectionHeaderOffset(bytes, ".symtab")));
  syb::Outcome<syb::ElfImage> elf = syb::parse_elf_file(std::move(bytes));
  ASSERT_TRUE(elf.success()) << elf.failure().message;
  const syb::ElfSection* symtab = elf->lookup_section(".symtab");
  ASSERT_NE(symtab, nullptr);
  EXPECT_EQ(symtab->header.sh_type, 2u);
  EXPECT_EQ(elf->lookup_section(""), &elf->sections[0]);
  EXPECT_EQ(elf->lookup_section(".symta"), nullptr);
  EXPECT_EQ(elf->lookup_section(".symtab2"), nullptr);
}

// Damaged copies of a real executable. Offsets: e_phoff 28, e_shoff 32, e_phnum 44, e_shnum 48,
// e_shstrndx 50.
TEST(SybElfFile, DamagedFilesFailWithTheirMessage)
{
  const std::vector<u8> good = ReadFixture("game.elf");
  const syb::ElfImage parsed = *syb::parse_elf_file(good);
  const u32 shnum = parsed.file_header.e_shnum;
  const size_t names_header = SectionHeaderOffset(good, ".shstrtab");

  struct Case
  {
    const char* what;
    std::function<void(std::vector<u8>&)> damage;
    const char* message;
  };
  const Case cases[] = {
    {"15 bytes", [](auto& b) { b.resize(15); }, "ELF ident header out of range."},
    {"16 bytes", [](auto& b) { b.resize(16); }, "ELF file header out of range."},
    {"51 bytes", [](auto& b) { b.resize(51); }, "ELF file header out of range."},
    {"no magic", [](auto& b) { b[1] = 'e'; }, "Not an ELF file."},
    {"64-bit class", [](auto& b) { b[4] = 2; }, "Wrong ELF class (not 32 bit)."},
    {"class 0", [](auto& b) { b[4] = 0; }, "Wrong ELF class (not 32 bit)."},
    {"string table index past the table", [&](auto& b) { Put16(b, 50, static_cast<syb::u16>(shnum)); },
     "ELF section name header out of range."},
    {"the same with no sections", [&](auto& b) { Put16(b, 50, 0xFFFF), Put16(b, 48, 0); },
     "ELF section name header out of range."},
    // 0xFFFFFFF0 + 40 wraps to 0x18 in 32 bits, inside the file.
    {"table offset that wraps", [](auto& b) { Put32(b, 32, 0xFFFFFFF0), Put16(b, 50, 1); },
     "ELF section name header out of range."},
    // The table ends the file.
    {"one section more than the file holds", [&](auto& b) { Put16(b, 48, static_cast<syb::u16>(shnum + 1)); },
     "ELF section header out of range."},
    {"section count 0xFFFF", [](auto& b) { Put16(b, 48, 0xFFFF); }, "ELF section header out of range."},
    {"names past the end", [&](auto& b) { Put32(b, names_header + 16, 0xFFFFFFFF); },
     "ELF section name out of range."},
    {"names without NUL", [&](auto& b) { Put32(b, names_header + 16, static_cast<u32>(b.size() - 1)), b.back() = 'x'; },
     "ELF section name out of range."},
    // 0xFFFFFFF0 + 32 wraps to 0x10 in 32 bits.
    {"program header offset that wraps", [](auto& b) { Put32(b, 28, 0xFFFFFFF0), Put16(b, 44, 2); },
     "ELF program header out of range."},
    {"program header count 0xFFFF", [](auto& b) { Put16(b, 44, 0xFFFF); }, "ELF program header out of range."},
    {"program header offset -1", [](auto& b) { Put32(b, 28, 0xFFFFFFFF); }, "ELF program header out of range."},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    std::vector<u8> bytes = good;
    c.damage(bytes);
    syb::Outcome<syb::ElfImage> elf = syb::parse_elf_file(std::move(bytes));
    ASSERT_FALSE(elf.success());
    EXPECT_EQ(elf.failure().message, c.message);
    EXPECT_THAT(elf.failure().source_file, testing::EndsWith("syb/elf.cpp"));
  }
}

TEST(SybElfFile, NoSectionsAndNoSegmentsParseToAnEmptyImage)
{
  std::vector<u8> bytes = ReadFixture("game.elf");
  Put16(bytes, 44, 0);
  Put16(bytes, 48, 0);
  const size_t size = bytes.size();
  syb::Outcome<syb::ElfImage> elf = syb::parse_elf_file(std::move(bytes));
  ASSERT_TRUE(elf.success()) << elf.failure().message;
  EXPECT_TRUE(elf->sections.empty());
  EXPECT_TRUE(elf->segments.empty());
  EXPECT_EQ(elf->image.size(), size);
  EXPECT_EQ(elf->entry_point_segment(), nullptr);
}
