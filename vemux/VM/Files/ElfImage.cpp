#include "vemux/VM/Files/ElfImage.h"

#include "common/Error.h"
#include "common/FileSystem.h"
#include "common/Logger.h"
#include "vemux/CDVD/ISOReader.h"
#include "vemux/VM/Files/ElfFields.h"

#include <fmt/format.h>
#include <immintrin.h>

#include <cstring>

namespace {

using namespace ElfFields;

// A file must hold more than the ELF header; the limit keeps a whole-file read sensible.
constexpr int64_t kElfHeaderSize = 52;
constexpr int64_t kLargestElf = 0x10000000;

// The PS-X EXE header: its signature, the initial program counter, and the size of the text that
// follows the header.
constexpr size_t kPsxHeaderSize = 2048;
constexpr uint64_t kPsxPcField = 16;
constexpr uint64_t kPsxTextSizeField = 28;

// The size checks of a file to be read as an ELF; null when it passes.
const char* SizeProblem(int64_t size)
{
  if (size >= kLargestElf)
    return "Illegal ELF file size over 2GB!";
  if (size == -1)
    return "ELF file does not exist!";
  if (size <= kElfHeaderSize)
    return "Unexpected end of ELF file.";
  return nullptr;
}

} // namespace

bool ElfImage::LoadFromFile(std::string path, bool is_psx, Error* error)
{
  // A FIFO, a folder or a device is refused at once rather than waited on or read as empty.
  const FileSystem::OwnedFile file =
      FileSystem::OpenOwnedReadableFile(path.c_str(), FileSystem::ReadableKind::File, nullptr);
  FileSystem::PathInfo info;
  if (!file || !FileSystem::StatStream(file.get(), &info))
  {
    Error::ReportText(error, fmt::format("Failed to read ELF from '{}'", path));
    return false;
  }
  if (!is_psx)
  {
    if (const char* problem = SizeProblem(info.size))
    {
      Error::ReportText(error, problem);
      return false;
    }
  }

  std::vector<uint8_t> data(static_cast<size_t>(info.size));
  if (std::fread(data.data(), 1, data.size(), file.get()) != data.size())
  {
    Error::ReportText(error, fmt::format("Failed to read ELF from '{}'", path));
    return false;
  }
  TakeLoaded(std::move(data), std::move(path), is_psx);
  return true;
}

bool ElfImage::LoadFromIso(std::string path, ISOReader& iso, bool is_psx, Error* error)
{
  const std::optional<IsoDirectoryRecord> record = iso.LocateEntry(path, error);
  if (!record)
    return false;
  // The recorded size is checked for PS-X executables too.
  if (const char* problem = SizeProblem(record->length))
  {
    Error::ReportText(error, problem);
    return false;
  }
  std::vector<uint8_t> data;
  if (!iso.ReadFile(*record, data, error))
    return false;
  TakeLoaded(std::move(data), std::move(path), is_psx);
  return true;
}

void ElfImage::TakeLoaded(std::vector<uint8_t> data, std::string path, bool is_psx)
{
  m_data = std::move(data);
  m_program_headers = nullptr;
  m_section_headers = nullptr;
  m_file_name = std::move(path);
  m_is_psx = is_psx;
  InitElfHeaders();
}

void ElfImage::InitElfHeaders()
{
  m_program_headers = nullptr;
  m_section_headers = nullptr;
  if (m_is_psx)
    return;

  LogVerbose("Initializing Elf: %zu bytes", m_data.size());
  // Offsets near 4 GiB must not wrap back into the data, so the ends are summed in 64 bits.
  const uint32_t phnum = Read16(kPhnum);
  if (phnum != 0)
  {
    const uint32_t phoff = Read32(kPhoff);
    if (!Contains(phoff, kProgramHeaderSize))
      LogError("(ELF) Program header offset %u is larger than file size %zu", phoff, m_data.size());
    else
      m_program_headers = m_data.data() + phoff;
  }
  if (Read16(kShnum) != 0)
  {
    const uint32_t shoff = Read32(kShoff);
    if (!Contains(shoff, kSectionHeaderSize))
      LogError("(ELF) Section header offset %u is larger than file size %zu", shoff, m_data.size());
    else
      m_section_headers = m_data.data() + shoff;
    if (Read16(kShentsize) != kSectionHeaderSize)
      LogError("(ELF) Size of section headers is not standard");
  }
  if (phnum != 0 && Read16(kPhentsize) != kProgramHeaderSize)
    LogError("(ELF) Size of program headers is not standard");

  DumpElfHeader();
}

uint32_t ElfImage::GetEntryPoint() const
{
  if (!m_is_psx)
    return Read32(kEntry);
  if (m_data.size() < kPsxHeaderSize || std::memcmp(m_data.data(), "PS-X EXE", 8) != 0)
    return 0xFFFFFFFF;
  const uint32_t text_size = Read32(kPsxTextSizeField);
  if (m_data.size() < uint64_t{text_size} + kPsxHeaderSize)
    LogWarning("Incorrect file size in PS-EXE header: %u bytes should not be greater than %u bytes", text_size,
               static_cast<uint32_t>(m_data.size() - kPsxHeaderSize));
  return Read32(kPsxPcField);
}

std::pair<uint32_t, uint32_t> ElfImage::GetTextRange() const
{
  if (m_is_psx || !m_program_headers)
    return {0, 0};
  const uint32_t entry = Read32(kEntry);
  const uint32_t count = Read16(kPhnum);
  for (uint32_t i = 0; i < count; i++)
  {
    const uint64_t header = ProgramHeaderOffset(i);
    if (!Contains(header, kProgramHeaderSize))
    {
      LogError("(ELF) Program headers from index %u on lie outside the file", i);
      break;
    }
    const uint32_t vaddr = Read32(header + 8);
    const uint32_t memsz = Read32(header + 20);
    if (entry >= vaddr && entry < uint64_t{vaddr} + memsz)
      return {vaddr, memsz};
  }
  return {0, 0};
}

uint32_t ElfImage::ComputeCRC() const
{
  // 32 bytes at a time in two vector accumulators; the words' order does not matter to an XOR.
  const uint8_t* bytes = m_data.data();
  const size_t size = m_data.size();
  __m128i a = _mm_setzero_si128();
  __m128i b = _mm_setzero_si128();
  size_t i = 0;
  for (; i + 32 <= size; i += 32)
  {
    a = _mm_xor_si128(a, _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i)));
    b = _mm_xor_si128(b, _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i + 16)));
  }
  a = _mm_xor_si128(a, b);
  uint32_t lanes[4];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), a);
  uint32_t crc = lanes[0] ^ lanes[1] ^ lanes[2] ^ lanes[3];
  for (; i + 4 <= size; i += 4)
  {
    uint32_t word;
    std::memcpy(&word, bytes + i, sizeof(word));
    crc ^= word;
  }
  return crc;
}

uint16_t ElfImage::Read16(uint64_t offset) const
{
  uint16_t value = 0;
  if (Contains(offset, sizeof(value)))
    std::memcpy(&value, m_data.data() + offset, sizeof(value));
  return value;
}

uint32_t ElfImage::Read32(uint64_t offset) const
{
  uint32_t value = 0;
  if (Contains(offset, sizeof(value)))
    std::memcpy(&value, m_data.data() + offset, sizeof(value));
  return value;
}

bool ElfImage::Contains(uint64_t offset, uint64_t size) const
{
  return offset <= m_data.size() && size <= m_data.size() - offset;
}

uint64_t ElfImage::ProgramHeaderOffset(uint32_t index) const
{
  return static_cast<uint64_t>(m_program_headers - m_data.data()) + uint64_t{index} * kProgramHeaderSize;
}

uint64_t ElfImage::SectionHeaderOffset(uint32_t index) const
{
  return static_cast<uint64_t>(m_section_headers - m_data.data()) + uint64_t{index} * kSectionHeaderSize;
}
