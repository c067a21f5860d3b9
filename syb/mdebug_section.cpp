#include "syb/mdebug_section.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace syb {

namespace {

constexpr u64 HEADER_SIZE = sizeof(MdebugHeader);
constexpr u32 BIG_ENDIAN_FILE = 1 << 7;

template <typename Record>
const Record* record_at(std::span<const u8> image, u64 position)
{
  return reinterpret_cast<const Record*>(image.data() + position);
}

// The text at the position when it lies inside the image and ends with a NUL there.
std::optional<std::string_view> text_at(std::span<const u8> image, s64 position)
{
  if (position < 0)
    return std::nullopt;
  return string_at_offset(image, static_cast<u64>(position));
}

} // namespace

Outcome<void> MdebugSectionReader::open(std::span<const u8> image, s32 section_offset)
{
  m_image = image;
  m_section_offset = section_offset;
  // A negative offset is a section header with sh_offset at 2 GiB or more: outside any image.
  if (image.empty() || section_offset < 0 || static_cast<u64>(section_offset) > image.size() ||
      image.size() - static_cast<u64>(section_offset) < HEADER_SIZE)
    return SYB_FAILURE("MIPS debug section header out of bounds.");

  m_header = record_at<MdebugHeader>(image, static_cast<u64>(section_offset));
  if (m_header->magic != 0x7009)
    return SYB_FAILURE("Invalid symbolic header.");

  const s32 offsets[] = {
    m_header->line_numbers_offset,      m_header->dense_numbers_offset,
    m_header->procedure_descriptors_offset, m_header->local_symbols_offset,
    m_header->optimization_symbols_offset, m_header->auxiliary_symbols_offset,
    m_header->local_strings_offset,     m_header->external_strings_offset,
    m_header->file_descriptors_offset,  m_header->relative_file_descriptors_offset,
    m_header->external_symbols_offset};
  s32 first_table = std::numeric_limits<s32>::max();
  for (const s32 offset : offsets)
  {
    if (offset > 0)
      first_table = std::min(first_table, offset);
  }
  if (first_table == std::numeric_limits<s32>::max())
    return SYB_FAILURE("Invalid symbolic header.");

  // The tables are written right behind the header. A tool that moved the section without
  // rewriting the offsets leaves them all off by the same amount.
  m_offset_shift = static_cast<s64>(section_offset) + static_cast<s64>(HEADER_SIZE) - first_table;
  if (m_offset_shift != 0)
    SYB_WARNING("The .mdebug section was moved without updating its contents. Adjusting file offsets by %lld bytes.",
                static_cast<long long>(m_offset_shift));

  m_ready = true;
  return {};
}

s32 MdebugSectionReader::count_files() const
{
  SYB_CHECK(m_ready);
  return m_header->file_descriptor_count;
}

std::optional<u64> MdebugSectionReader::entry_position(s32 table_offset, s64 index, u64 entry_size) const
{
  if (table_offset < 0 || index < 0)
    return std::nullopt;
  const s64 position = static_cast<s64>(table_offset) + index * static_cast<s64>(entry_size) + m_offset_shift;
  if (position < 0 || static_cast<u64>(position) > m_image.size() ||
      m_image.size() - static_cast<u64>(position) < entry_size)
    return std::nullopt;
  return static_cast<u64>(position);
}

Outcome<MdebugFileEntry> MdebugSectionReader::read_file(s32 index) const
{
  SYB_CHECK(m_ready);
  const std::optional<u64> file_position =
    entry_position(m_header->file_descriptors_offset, index, sizeof(MdebugFileRecord));
  if (!file_position)
    return SYB_FAILURE("MIPS debug file descriptor out of bounds.");
  const MdebugFileRecord& file = *record_at<MdebugFileRecord>(m_image, *file_position);
  if (file.flags & BIG_ENDIAN_FILE)
    return SYB_FAILURE("Not little endian or bad file descriptor table.");

  MdebugFileEntry entry;
  entry.text_address = file.address;

  const s64 string_base = m_offset_shift + m_header->local_strings_offset + file.strings_offset;
  if (const std::optional<std::string_view> path = text_at(m_image, string_base + file.file_path_string_offset))
    entry.recorded_path = *path;

  for (s64 k = 0; k < file.symbol_count; k++)
  {
    const std::optional<u64> symbol_position =
      entry_position(m_header->local_symbols_offset, file.isym_base + k, sizeof(MdebugSymbolRecord));
    if (!symbol_position)
      return SYB_FAILURE("Symbol header out of bounds.");
    const MdebugSymbolRecord& record = *record_at<MdebugSymbolRecord>(m_image, *symbol_position);
    Outcome<MdebugSymbolEntry> symbol = decode_symbol(record, m_image, static_cast<u32>(string_base));
    if (!symbol.success())
      return Outcome<MdebugFileEntry>(std::move(symbol));

    // The compiler writes the directory as an N_SO stab just before the one naming the file.
    const bool names_file = record.iss == file.file_path_string_offset;
    if (entry.working_directory.empty() && names_file && symbol->is_stabs() && symbol->stab_code() == N_SO &&
        entry.symbols.size() > 2)
    {
      const MdebugSymbolEntry& last = entry.symbols.back();
      if (last.is_stabs() && last.stab_code() == N_SO)
        entry.working_directory = last.text;
    }
    entry.symbols.push_back(*symbol);
  }

  for (u32 j = 0; j < file.procedure_descriptor_count; j++)
  {
    const std::optional<u64> procedure_position =
      entry_position(m_header->procedure_descriptors_offset, static_cast<s64>(file.procedure_descriptor_index) + j,
                     sizeof(MdebugProcedureRecord));
    if (!procedure_position)
      return SYB_FAILURE("Procedure descriptor out of bounds.");
    const MdebugProcedureRecord* procedure = record_at<MdebugProcedureRecord>(m_image, *procedure_position);
    const u32 symbol_index = static_cast<u32>(procedure->symbol_index);
    if (symbol_index >= entry.symbols.size())
      return SYB_FAILURE("Symbol index out of bounds.");
    entry.symbols[symbol_index].procedure = procedure;
  }

  entry.resolved_path = join_path(entry.working_directory, entry.recorded_path);
  return entry;
}

Outcome<std::vector<MdebugSymbolEntry>> MdebugSectionReader::read_externals() const
{
  SYB_CHECK(m_ready);
  std::vector<MdebugSymbolEntry> externals;
  const u32 string_base = static_cast<u32>(m_offset_shift + m_header->external_strings_offset);
  for (s64 i = 0; i < m_header->external_symbols_count; i++)
  {
    const std::optional<u64> position =
      entry_position(m_header->external_symbols_offset, i, sizeof(MdebugExternalRecord));
    if (!position)
      return SYB_FAILURE("External header out of bounds.");
    const MdebugExternalRecord& record = *record_at<MdebugExternalRecord>(m_image, *position);
    Outcome<MdebugSymbolEntry> symbol = decode_symbol(record.symbol, m_image, string_base);
    if (!symbol.success())
      return Outcome<std::vector<MdebugSymbolEntry>>(std::move(symbol));
    externals.push_back(*symbol);
  }
  return externals;
}

Outcome<MdebugSymbolEntry> decode_symbol(const MdebugSymbolRecord& record, std::span<const u8> image,
                                         u32 string_base)
{
  MdebugSymbolEntry entry;
  const u32 name_offset = string_base + static_cast<u32>(record.iss);
  const std::optional<std::string_view> text = string_at_offset(image, name_offset);
  if (!text)
    return SYB_FAILURE("Symbol has invalid string.");
  entry.text = text->data();
  entry.value = record.value;
  entry.kind = static_cast<MdebugSymbolKind>(record.bits & 0x3F);
  entry.storage = static_cast<MdebugStorage>((record.bits >> 6) & 0x1F);
  entry.index = record.bits >> 12;
  if (entry.is_stabs() && !stab_code_name(entry.stab_code()))
    return SYB_FAILURE("Bad stabs symbol code '%x'.", entry.stab_code());
  return entry;
}

} // namespace syb
