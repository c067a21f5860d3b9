#pragma once

#include "syb/util.h"

#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The .mdebug section: a symbolic header, then tables of file descriptors, procedure
// descriptors, local and external symbols and string pools. The reader copies no table; decoded
// entries point into the image, which has to outlive them.
namespace syb {

// The records as they lie in the image, at any alignment. Every table offset in the header counts
// from the start of the ELF file.
struct [[gnu::packed]] MdebugHeader
{
  u16 magic;
  u16 version_stamp;
  s32 line_number_count;
  s32 line_number_bytes;
  s32 line_numbers_offset;
  s32 dense_numbers_count;
  s32 dense_numbers_offset;
  s32 procedure_descriptor_count;
  s32 procedure_descriptors_offset;
  s32 local_symbol_count;
  s32 local_symbols_offset;
  s32 optimization_symbols_count;
  s32 optimization_symbols_offset;
  s32 auxiliary_symbol_count;
  s32 auxiliary_symbols_offset;
  s32 local_strings_size;
  s32 local_strings_offset;
  s32 external_strings_size;
  s32 external_strings_offset;
  s32 file_descriptor_count;
  s32 file_descriptors_offset;
  s32 relative_file_descriptor_count;
  s32 relative_file_descriptors_offset;
  s32 external_symbols_count;
  s32 external_symbols_offset;
};

struct [[gnu::packed]] MdebugFileRecord
{
  u32 address;
  s32 file_path_string_offset; // relative to the file's string base
  s32 strings_offset;          // the file's string base, relative to the local string pool
  s32 strings_size;
  s32 isym_base; // the file's first local symbol
  s32 symbol_count;
  s32 line_number_entry_index_base;
  s32 line_number_count;
  s32 optimization_entry_index_base;
  s32 optimization_count;
  u16 procedure_descriptor_index;
  u16 procedure_descriptor_count;
  s32 auxiliary_index_base;
  s32 auxiliary_count;
  s32 relative_file_descriptor_index;
  s32 relative_file_descriptor_count;
  u32 flags;
  s32 line_number_offset;
  s32 line_number_size;
};

struct [[gnu::packed]] MdebugProcedureRecord
{
  u32 address;
  s32 symbol_index; // relative to the file's first local symbol
  s32 line_number_entry_index;
  s32 saved_register_mask;
  s32 saved_register_offset;
  s32 optimization_entry_index;
  s32 saved_float_register_mask;
  s32 saved_float_register_offset;
  s32 frame_size;
  s16 frame_pointer_register;
  s16 return_pc_register;
  s32 line_number_low;
  s32 line_number_high;
  s32 line_number_offset;
};

struct [[gnu::packed]] MdebugSymbolRecord
{
  s32 iss; // name offset, relative to the string base of its table
  s32 value;
  u32 bits; // kind in bits 0-5, storage in 6-10, index in 12-31
};

struct [[gnu::packed]] MdebugExternalRecord
{
  u16 flags;
  s16 file_index;
  MdebugSymbolRecord symbol;
};

static_assert(sizeof(MdebugHeader) == 96);
static_assert(sizeof(MdebugFileRecord) == 72);
static_assert(sizeof(MdebugProcedureRecord) == 52);
static_assert(sizeof(MdebugSymbolRecord) == 12);
static_assert(sizeof(MdebugExternalRecord) == 16);

enum MdebugSymbolKind : u32
{
  MDEBUG_KIND_NIL = 0,
  MDEBUG_KIND_GLOBAL = 1,
  MDEBUG_KIND_STATIC = 2,
  MDEBUG_KIND_PARAM = 3,
  MDEBUG_KIND_LOCAL = 4,
  MDEBUG_KIND_LABEL = 5,
  MDEBUG_KIND_PROC = 6,
  MDEBUG_KIND_BLOCK = 7,
  MDEBUG_KIND_END = 8,
  MDEBUG_KIND_MEMBER = 9,
  MDEBUG_KIND_TYPEDEF = 10,
  MDEBUG_KIND_FILE = 11,
  MDEBUG_KIND_STATICPROC = 14,
  MDEBUG_KIND_CONSTANT = 15,
};

enum MdebugStorage : u32
{
  MDEBUG_STORAGE_NIL = 0,
  MDEBUG_STORAGE_TEXT = 1,
  MDEBUG_STORAGE_DATA = 2,
  MDEBUG_STORAGE_BSS = 3,
  MDEBUG_STORAGE_REGISTER = 4,
  MDEBUG_STORAGE_ABS = 5,
  MDEBUG_STORAGE_UNDEFINED = 6,
  MDEBUG_STORAGE_LOCAL = 7,
  MDEBUG_STORAGE_BITS = 8,
  MDEBUG_STORAGE_DBX = 9,
  MDEBUG_STORAGE_REG_IMAGE = 10,
  MDEBUG_STORAGE_INFO = 11,
  MDEBUG_STORAGE_USER_STRUCT = 12,
  MDEBUG_STORAGE_SDATA = 13,
  MDEBUG_STORAGE_SBSS = 14,
  MDEBUG_STORAGE_RDATA = 15,
  MDEBUG_STORAGE_VAR = 16,
  MDEBUG_STORAGE_COMMON = 17,
  MDEBUG_STORAGE_SCOMMON = 18,
  MDEBUG_STORAGE_VAR_REGISTER = 19,
  MDEBUG_STORAGE_VARIANT = 20,
  MDEBUG_STORAGE_SUNDEFINED = 21,
  MDEBUG_STORAGE_INIT = 22,
  MDEBUG_STORAGE_BASED_VAR = 23,
  MDEBUG_STORAGE_XDATA = 24,
  MDEBUG_STORAGE_PDATA = 25,
  MDEBUG_STORAGE_FINI = 26,
  MDEBUG_STORAGE_NONGP = 27,
};

enum MdebugStabCode : u32
{
  N_STAB = 0x00,
  N_GSYM = 0x20,
  N_FNAME = 0x22,
  N_FUN = 0x24,
  N_STSYM = 0x26,
  N_LCSYM = 0x28,
  N_MAIN = 0x2A,
  N_PC = 0x30,
  N_NSYMS = 0x32,
  N_NOMAP = 0x34,
  N_OBJ = 0x38,
  N_OPT = 0x3C,
  N_RSYM = 0x40,
  N_M2C = 0x42,
  N_SLINE = 0x44,
  N_DSLINE = 0x46,
  N_BSLINE = 0x48,
  N_EFD = 0x4A,
  N_EHDECL = 0x50,
  N_CATCH = 0x54,
  N_SSYM = 0x60,
  N_SO = 0x64,
  N_LSYM = 0x80,
  N_BINCL = 0x82,
  N_SOL = 0x84,
  N_PSYM = 0xA0,
  N_EINCL = 0xA2,
  N_ENTRY = 0xA4,
  N_LBRAC = 0xC0,
  N_EXCL = 0xC2,
  N_SCOPE = 0xC4,
  N_RBRAC = 0xE0,
  N_BCOMM = 0xE2,
  N_ECOMM = 0xE4,
  N_ECOML = 0xE8,
  N_NBTEXT = 0xF0,
  N_NBDATA = 0xF2,
  N_NBBSS = 0xF4,
  N_NBSTS = 0xF6,
  N_NBLCS = 0xF8,
  N_LENG = 0xFE,
};

// A symbol's index carries a stab code when it lies in STAB_INDEX_BASE..STAB_INDEX_BASE + 0xFF.
inline constexpr u32 STAB_INDEX_BASE = 0x8F300;

struct MdebugSymbolEntry
{
  s32 value = 0; // an address, a stack offset or a register number, by the symbol
  MdebugSymbolKind kind = MDEBUG_KIND_NIL;
  MdebugStorage storage = MDEBUG_STORAGE_NIL;
  u32 index = 0;
  const char* text = nullptr; // the name or STABS string, inside the image
  const MdebugProcedureRecord* procedure = nullptr; // the descriptor naming this symbol, inside the image

  bool is_stabs() const { return (index & ~0xFFu) == STAB_INDEX_BASE; }
  u32 stab_code() const { return index - STAB_INDEX_BASE; }
};

struct MdebugFileEntry
{
  std::vector<MdebugSymbolEntry> symbols;
  u32 text_address = 0;
  std::string working_directory;
  std::string recorded_path;
  std::string resolved_path;
};

// One reader per use; cheap to copy. A failed read leaves it usable.
class MdebugSectionReader
{
public:
  // Checks the header and works out the offset shift. Must succeed before anything else is asked.
  Outcome<void> open(std::span<const u8> image, s32 section_offset);

  // As stored: a negative count means no files.
  s32 count_files() const;
  Outcome<MdebugFileEntry> read_file(s32 index) const;
  Outcome<std::vector<MdebugSymbolEntry>> read_externals() const;

  // The diagnostic listings; write errors are ignored.
  void print_header(FILE* out) const;
  Outcome<void> print_symbols(FILE* out, bool print_locals, bool print_procedures, bool print_externals) const;

private:
  // The image position of entry `index` of a table, or nothing when a stored value is negative or
  // the entry does not fit in the image. Computed in 64 bits, so no wrapped sum passes.
  std::optional<u64> entry_position(s32 table_offset, s64 index, u64 entry_size) const;

  bool m_ready = false;
  std::span<const u8> m_image;
  s32 m_section_offset = 0;
  s64 m_offset_shift = 0; // added to every table offset of the header
  const MdebugHeader* m_header = nullptr;
};

// Decodes one symbol record whose name lies at the string base plus its name offset.
// The sum is taken modulo 2^32, and the name has to lie inside the image.
Outcome<MdebugSymbolEntry> decode_symbol(const MdebugSymbolRecord& record, std::span<const u8> image,
                                         u32 string_base);
void print_symbol_line(FILE* out, const MdebugSymbolEntry& entry);

// Null for a code without a name.
const char* symbol_kind_name(u32 kind);
const char* storage_name(u32 storage);
const char* stab_code_name(u32 code);

} // namespace syb
