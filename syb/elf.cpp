#include "syb/elf.h"

#include <cstring>

namespace syb {

namespace {

constexpr u64 IDENT_SIZE = 16;
constexpr u64 FILE_HEADER_SIZE = 52;
constexpr u64 SECTION_HEADER_SIZE = 40;
constexpr u64 PROGRAM_HEADER_SIZE = 32;

static_assert(sizeof(ElfFileHeader) == FILE_HEADER_SIZE - IDENT_SIZE);
static_assert(sizeof(ElfSectionHeader) == SECTION_HEADER_SIZE);
static_assert(sizeof(ElfProgramHeader) == PROGRAM_HEADER_SIZE);

// Copies the record at `offset` when all of it lies inside the bytes. The offset is 64-bit, so
// no wrapped sum can pass the test.
template <typename Record>
bool copy_record(const std::vector<u8>& bytes, u64 offset, Record& record)
{
  if (offset > bytes.size() || bytes.size() - offset < sizeof(Record))
    return false;
  std::memcpy(&record, bytes.data() + offset, sizeof(Record));
  return true;
}

} // namespace

Outcome<ElfImage> parse_elf_file(std::vector<u8> image)
{
  if (image.size() < IDENT_SIZE)
    return SYB_FAILURE("ELF ident header out of range.");
  if (image[0] != 0x7F || image[1] != 'E' || image[2] != 'L' || image[3] != 'F')
    return SYB_FAILURE("Not an ELF file.");
  if (image[4] != 1)
    return SYB_FAILURE("Wrong ELF class (not 32 bit).");

  ElfImage elf;
  if (!copy_record(image, IDENT_SIZE, elf.file_header))
    return SYB_FAILURE("ELF file header out of range.");
  const ElfFileHeader& header = elf.file_header;

  ElfSectionHeader names_header;
  if (!copy_record(image, header.e_shoff + SECTION_HEADER_SIZE * header.e_shstrndx, names_header))
    return SYB_FAILURE("ELF section name header out of range.");

  for (u64 i = 0; i < header.e_shnum; i++)
  {
    ElfSection& section = elf.sections.emplace_back();
    if (!copy_record(image, header.e_shoff + SECTION_HEADER_SIZE * i, section.header))
      return SYB_FAILURE("ELF section header out of range.");
    // The name's offset is a 32-bit sum, as the file's own tools compute it.
    const u32 name_offset = section.header.sh_name + names_header.sh_offset;
    const std::optional<std::string_view> name = string_at_offset(image, name_offset);
    if (!name)
      return SYB_FAILURE("ELF section name out of range.");
    section.name = *name;
  }

  for (u64 i = 0; i < header.e_phnum; i++)
  {
    ElfProgramHeader& segment = elf.segments.emplace_back();
    if (!copy_record(image, header.e_phoff + PROGRAM_HEADER_SIZE * i, segment))
      return SYB_FAILURE("ELF program header out of range.");
  }

  elf.image = std::move(image);
  return elf;
}

const ElfSection* ElfImage::lookup_section(std::string_view name) const
{
  for (const ElfSection& section : sections)
  {
    if (section.name == name)
      return &section;
  }
  return nullptr;
}

const ElfProgramHeader* ElfImage::entry_point_segment() const
{
  const ElfProgramHeader* found = nullptr;
  for (const ElfProgramHeader& segment : segments)
  {
    // The segment's end is taken modulo 2^32, as its addresses are.
    const u32 end = segment.p_vaddr + segment.p_filesz;
    if (file_header.e_entry >= segment.p_vaddr && file_header.e_entry < end)
      found = &segment;
  }
  return found;
}

std::optional<std::span<const u8>> ElfImage::span_at_address(u32 address, u32 size) const
{
  const u32 range_end = address + size;
  if (range_end < address)
    return std::nullopt;
  for (const ElfProgramHeader& segment : segments)
  {
    const u32 segment_end = segment.p_vaddr + segment.p_filesz;
    if (address < segment.p_vaddr || range_end > segment_end)
      continue;
    const u64 offset = static_cast<u32>(address - segment.p_vaddr + segment.p_offset);
    if (offset > image.size() || offset + size > image.size())
      continue;
    return std::span<const u8>(image.data() + offset, size);
  }
  return std::nullopt;
}

} // namespace syb
