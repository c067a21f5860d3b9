#include "MdebugPatching.h"

#include "syb/elf.h"
#include "syb/mdebug_section.h"

#include "SymbolFileTestSupport.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

namespace {

template <typename Record>
Record RecordAt(const std::vector<syb::u8>& bytes, size_t offset)
{
  Record record;
  std::memcpy(&record, bytes.data() + offset, sizeof(record));
  return record;
}

bool TextStartsWith(const std::vector<syb::u8>& bytes, size_t offset, const std::string& text)
{
  return offset + text.size() <= bytes.size() && std::memcmp(bytes.data() + offset, text.data(), text.size()) == 0;
}

} // namespace

MdebugPatching::MdebugPatching(std::vector<syb::u8>& elf)
  : m_elf(elf)
{
  syb::Outcome<syb::ElfImage> image = syb::parse_elf_file(elf);
  EXPECT_TRUE(image.success());
  const syb::ElfSection* section = image->lookup_section(".mdebug");
  EXPECT_NE(section, nullptr);
  m_header = section->header.sh_offset;
}

syb::s32 MdebugPatching::HeaderField(size_t offset) const
{
  return static_cast<syb::s32>(Get32(m_elf, m_header + offset));
}

size_t MdebugPatching::LocalSymbolsOffset() const
{
  return static_cast<size_t>(HeaderField(offsetof(syb::MdebugHeader, local_symbols_offset)));
}

size_t MdebugPatching::LocalStringsOffset() const
{
  return static_cast<size_t>(HeaderField(offsetof(syb::MdebugHeader, local_strings_offset)));
}

size_t MdebugPatching::LocalStringsSize() const
{
  return static_cast<size_t>(HeaderField(offsetof(syb::MdebugHeader, local_strings_size)));
}

void MdebugPatching::SetFileCount(syb::s32 count)
{
  Put32(m_elf, m_header + offsetof(syb::MdebugHeader, file_descriptor_count), static_cast<syb::u32>(count));
}

bool MdebugPatching::ForEachLocal(syb::s32 only_file, const std::function<bool(size_t, size_t)>& visit) const
{
  const syb::s32 files = HeaderField(offsetof(syb::MdebugHeader, file_descriptor_count));
  const size_t file_table = static_cast<size_t>(HeaderField(offsetof(syb::MdebugHeader, file_descriptors_offset)));
  for (syb::s32 f = 0; f < files; f++)
  {
    if (only_file >= 0 && f != only_file)
      continue;
    const auto file = RecordAt<syb::MdebugFileRecord>(m_elf, file_table + f * sizeof(syb::MdebugFileRecord));
    const size_t strings = LocalStringsOffset() + static_cast<size_t>(file.strings_offset);
    for (syb::s32 k = 0; k < file.symbol_count; k++)
    {
      const size_t record = LocalSymbolsOffset() + static_cast<size_t>(file.isym_base + k) * sizeof(syb::MdebugSymbolRecord);
      const auto symbol = RecordAt<syb::MdebugSymbolRecord>(m_elf, record);
      if (visit(record, strings + static_cast<size_t>(symbol.iss)))
        return true;
    }
  }
  return false;
}

bool MdebugPatching::ForEachExternal(const std::function<bool(size_t, size_t)>& visit) const
{
  const syb::s32 count = HeaderField(offsetof(syb::MdebugHeader, external_symbols_count));
  const size_t table = static_cast<size_t>(HeaderField(offsetof(syb::MdebugHeader, external_symbols_offset)));
  const size_t strings = static_cast<size_t>(HeaderField(offsetof(syb::MdebugHeader, external_strings_offset)));
  for (syb::s32 i = 0; i < count; i++)
  {
    const size_t record = table + i * sizeof(syb::MdebugExternalRecord) + offsetof(syb::MdebugExternalRecord, symbol);
    const auto symbol = RecordAt<syb::MdebugSymbolRecord>(m_elf, record);
    if (visit(record, strings + static_cast<size_t>(symbol.iss)))
      return true;
  }
  return false;
}

size_t MdebugPatching::Find(bool external, syb::s32 file, const std::string& text, size_t* text_offset) const
{
  size_t found = 0;
  const auto match = [&](size_t record, size_t offset) {
    if (!TextStartsWith(m_elf, offset, text))
      return false;
    found = record;
    *text_offset = offset;
    return true;
  };
  const bool any = external ? ForEachExternal(match) : ForEachLocal(file, match);
  EXPECT_TRUE(any) << "no symbol " << text;
  return found;
}

void MdebugPatching::SetStorage(size_t record, syb::u32 storage)
{
  const size_t bits = record + offsetof(syb::MdebugSymbolRecord, bits);
  Put32(m_elf, bits, (Get32(m_elf, bits) & ~(0x1Fu << 6)) | (storage << 6));
}

void MdebugPatching::SetLocalStorage(const std::string& text, syb::u32 storage)
{
  size_t text_offset = 0;
  SetStorage(Find(false, -1, text, &text_offset), storage);
}

void MdebugPatching::SetExternalStorage(const std::string& text, syb::u32 storage)
{
  size_t text_offset = 0;
  SetStorage(Find(true, -1, text + '\0', &text_offset), storage);
}

void MdebugPatching::RenameExternal(const std::string& from, const std::string& to)
{
  ASSERT_EQ(from.size(), to.size());
  size_t text_offset = 0;
  Find(true, -1, from + '\0', &text_offset);
  std::memcpy(m_elf.data() + text_offset, to.data(), to.size());
}

void MdebugPatching::ReplaceLocalText(syb::s32 file, const std::string& from, const std::string& to)
{
  ASSERT_EQ(from.size(), to.size());
  size_t text_offset = 0;
  Find(false, file, from, &text_offset);
  std::memcpy(m_elf.data() + text_offset, to.data(), to.size());
}
