#pragma once

#include "syb/util.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// A 32-bit little-endian ELF file as the symbol importers read it: the file header, the section
// headers with their names and the program headers, each checked to lie inside the file.
namespace syb {

// The file header from e_type on; the 16 identification bytes are not kept.
struct ElfFileHeader
{
  u16 e_type;
  u16 e_machine;
  u32 e_version;
  u32 e_entry;
  u32 e_phoff;
  u32 e_shoff;
  u32 e_flags;
  u16 e_ehsize;
  u16 e_phentsize;
  u16 e_phnum;
  u16 e_shentsize;
  u16 e_shnum;
  u16 e_shstrndx;
};

struct ElfSectionHeader
{
  u32 sh_name;
  u32 sh_type;
  u32 sh_flags;
  u32 sh_addr;
  u32 sh_offset;
  u32 sh_size;
  u32 sh_link;
  u32 sh_info;
  u32 sh_addralign;
  u32 sh_entsize;
};

struct ElfProgramHeader
{
  u32 p_type;
  u32 p_offset;
  u32 p_vaddr;
  u32 p_paddr;
  u32 p_filesz;
  u32 p_memsz;
  u32 p_flags;
  u32 p_align;
};

struct ElfSection
{
  std::string name;
  ElfSectionHeader header;
};

// Keeps the file's bytes: section contents are read straight out of `image`, and symbol tables
// made from the image point into it, so it has to outlive them.
class ElfImage
{
public:
  ElfFileHeader file_header{};
  std::vector<u8> image;
  std::vector<ElfSection> sections; // every section header in file order, index 0 included
  std::vector<ElfProgramHeader> segments;

  // The first section of exactly that name.
  const ElfSection* lookup_section(std::string_view name) const;
  // The last segment whose file bytes hold the entry point.
  const ElfProgramHeader* entry_point_segment() const;
  // The file bytes of one segment that hold the whole range; only the bytes a segment has in the
  // file are served, never the part that exists only in memory.
  std::optional<std::span<const u8>> span_at_address(u32 address, u32 size) const;
};

// Takes the bytes over; on failure they are released.
Outcome<ElfImage> parse_elf_file(std::vector<u8> image);

} // namespace syb
