#include "vemux/VM/Files/ElfImage.h"

#include "common/Logger.h"
#include "common/TextUtil.h"
#include "common/TraceChannels.h"
#include "vemux/VM/Files/ElfFields.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace {

using namespace ElfFields;

// Writes lines to the "ELF" trace channel, each a write of its own, and writes nothing more once
// it has found the channel switched off.
class ElfTrace
{
public:
  bool On()
  {
    m_on = m_on && g_ConsoleChannels.elf.enabled;
    return m_on;
  }

  void Line(const char* format, ...) __attribute__((format(printf, 2, 3)))
  {
    if (!On())
      return;
    va_list ap;
    va_start(ap, format);
    const std::string text = TextUtil::FormatToStringV(format, ap);
    va_end(ap);
    g_ConsoleChannels.elf.Print("%s", text.c_str());
  }

private:
  bool m_on = true;
};

const char* FileTypeName(uint16_t type)
{
  static const char* const kNames[] = {"no file type", "relocatable", "executable"};
  return type < std::size(kNames) ? kNames[type] : nullptr;
}

const char* MachineName(uint16_t machine)
{
  switch (machine)
  {
    case 1: return "AT&T WE 32100";
    case 2: return "SPARC";
    case 3: return "Intel 80386";
    case 4: return "Motorola 68000";
    case 5: return "Motorola 88000";
    case 7: return "Intel 80860";
    case 8: return "mips_rs3000";
    default: return nullptr;
  }
}

const char* SectionTypeName(uint32_t type)
{
  switch (type)
  {
    case 0: return "null";
    case 1: return "progbits";
    case 2: return "symtab";
    case 3: return "strtab";
    case 4: return "rela";
    case 8: return "no bits";
    case 9: return "rel";
    default: return nullptr;
  }
}

} // namespace

void ElfImage::DumpElfHeader() const
{
  ElfTrace trace;
  if (const char* type = FileTypeName(Read16(kType)))
    trace.Line("type:      %s", type);
  else
    trace.Line("type:      unknown = %x", Read16(kType));
  if (const char* machine = MachineName(Read16(kMachine)))
    trace.Line("machine:  %s", machine);
  else
    trace.Line("machine:  unknown = %x", Read16(kMachine));
  trace.Line("version:   %d", static_cast<int>(Read32(kVersion)));
  trace.Line("entry:\t    %08x", Read32(kEntry));
  trace.Line("flags:     %08x", Read32(kFlags));
  trace.Line("eh size:   %08x", Read16(kEhsize));
  trace.Line("ph off:    %08x", Read32(kPhoff));
  trace.Line("ph entsiz: %08x", Read16(kPhentsize));
  trace.Line("ph num:    %08x", Read16(kPhnum));
  trace.Line("sh off:    %08x", Read32(kShoff));
  trace.Line("sh entsiz: %08x", Read16(kShentsize));
  trace.Line("sh num:    %08x", Read16(kShnum));
  trace.Line("sh strndx: %08x", Read16(kShstrndx));
  trace.Line("\n");
}

void ElfImage::DumpHeaders() const
{
  if (m_is_psx)
    return;
  DumpProgramHeaders();
  DumpSectionHeaders();
}

void ElfImage::DumpProgramHeaders() const
{
  if (!m_program_headers)
    return;
  ElfTrace trace;
  const uint32_t count = Read16(kPhnum);
  for (uint32_t i = 0; i < count && trace.On(); i++)
  {
    // Only the first entry was checked against the data; the others follow it.
    const uint64_t at = ProgramHeaderOffset(i);
    if (!Contains(at, kProgramHeaderSize))
    {
      LogError("(ELF) Program headers from index %u on lie outside the file", i);
      return;
    }
    trace.Line("Elf32 Program Header");
    trace.Line("type:      ");
    const uint32_t type = Read32(at);
    if (type == 1)
      trace.Line("load");
    else
      trace.Line("unknown %x", type);
    trace.Line("\n");
    trace.Line("offset:    %08x", Read32(at + 4));
    trace.Line("vaddr:     %08x", Read32(at + 8));
    trace.Line("paddr:     %08x", Read32(at + 12));
    trace.Line("file size: %08x", Read32(at + 16));
    trace.Line("mem size:  %08x", Read32(at + 20));
    trace.Line("flags:     %08x", Read32(at + 24));
    trace.Line("palign:    %08x", Read32(at + 28));
    trace.Line("\n");
  }
}

void ElfImage::DumpSectionHeaders() const
{
  const uint32_t count = Read16(kShnum);
  if (!m_section_headers || count == 0 || m_data.size() < Read32(kShoff))
    return;
  ElfTrace trace;
  for (uint32_t i = 0; i < count && trace.On(); i++)
  {
    const uint64_t at = SectionHeaderOffset(i);
    if (!Contains(at, kSectionHeaderSize))
    {
      LogError("(ELF) Section headers from index %u on lie outside the file", i);
      return;
    }
    uint64_t name;
    if (!SectionNameOffset(i, &name))
      continue;
    trace.Line("ELF32 Section Header [%x] %s", i, reinterpret_cast<const char*>(m_data.data() + name));
    trace.Line("\n");
    const uint32_t type = Read32(at + 4);
    if (const char* type_name = SectionTypeName(type))
      trace.Line("type:      %s", type_name);
    else
      trace.Line("type:      unknown %08x", type);
    trace.Line("flags:     %08x", Read32(at + 8));
    trace.Line("addr:      %08x", Read32(at + 12));
    trace.Line("offset:    %08x", Read32(at + 16));
    trace.Line("size:      %08x", Read32(at + 20));
    trace.Line("link:      %08x", Read32(at + 24));
    trace.Line("info:      %08x", Read32(at + 28));
    trace.Line("addralign: %08x", Read32(at + 32));
    trace.Line("entsize:   %08x", Read32(at + 36));
  }
}

bool ElfImage::SectionNameOffset(uint32_t index, uint64_t* offset) const
{
  // The names lie in the section whose index the header gives (0 for 0xFFFF), at that section's
  // offset plus the name's; a name must end inside the data.
  const uint16_t table_index = Read16(kShstrndx);
  const uint64_t table = SectionHeaderOffset(table_index == 0xFFFF ? 0 : table_index);
  const uint64_t name = uint64_t{Read32(table + 16)} + Read32(SectionHeaderOffset(index));
  if (Contains(table, kSectionHeaderSize) && name < m_data.size() &&
      std::memchr(m_data.data() + name, 0, m_data.size() - name))
  {
    *offset = name;
    return true;
  }
  LogError("(ELF) The name of section header %u lies outside the file", index);
  return false;
}
