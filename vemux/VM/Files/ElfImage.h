// One guest executable held in host memory: a program in ELF32 form, or a PlayStation executable
// ("PS-X EXE"), loaded from a host file or from the disc, with its entry point, the range of the
// segment that holds the entry point, and its CRC, the identity under which game settings,
// patches and save states are looked up.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class Error;
class ISOReader;

class ElfImage
{
public:
  ElfImage() = default;
  ElfImage(const ElfImage&) = delete;
  ElfImage& operator=(const ElfImage&) = delete;
  ElfImage(ElfImage&&) = default;
  ElfImage& operator=(ElfImage&&) = default;

  // A failed load leaves the image as it was.
  bool LoadFromFile(std::string path, bool is_psx, Error* error);
  bool LoadFromIso(std::string path, ISOReader& iso, bool is_psx, Error* error);

  // Points the header tables into the data, after checking that their first entries lie in it,
  // and writes the ELF header to the "ELF" trace channel when it is on. Nothing for a PS-X image.
  void InitElfHeaders();

  // 0xFFFFFFFF for a PS-X image too short or without its signature.
  uint32_t GetEntryPoint() const;
  // The first program header whose range holds the entry point: (start, size); (0, 0) for none.
  std::pair<uint32_t, uint32_t> GetTextRange() const;
  // The XOR of all whole 32-bit words of the data.
  uint32_t ComputeCRC() const;

  // The program and section headers, field by field, to the "ELF" trace channel while it is on.
  void DumpHeaders() const;
  void DumpProgramHeaders() const;
  void DumpSectionHeaders() const;

  const std::vector<uint8_t>& GetData() const { return m_data; }
  const std::string& GetFileName() const { return m_file_name; }
  bool IsPSX() const { return m_is_psx; }
  bool HasProgramHeaders() const { return m_program_headers != nullptr; }
  bool HasSectionHeaders() const { return m_section_headers != nullptr; }

private:
  void DumpElfHeader() const;
  void TakeLoaded(std::vector<uint8_t> data, std::string path, bool is_psx);

  // A field of the data, 0 where it lies outside.
  uint16_t Read16(uint64_t offset) const;
  uint32_t Read32(uint64_t offset) const;
  bool Contains(uint64_t offset, uint64_t size) const;
  // The offset of program header `index`, or of section header `index`, within the data.
  uint64_t ProgramHeaderOffset(uint32_t index) const;
  uint64_t SectionHeaderOffset(uint32_t index) const;
  // The offset of a section's name in the data, false with one error line when it is not inside.
  bool SectionNameOffset(uint32_t index, uint64_t* offset) const;

  std::vector<uint8_t> m_data;
  const uint8_t* m_program_headers = nullptr;
  const uint8_t* m_section_headers = nullptr;
  std::string m_file_name;
  bool m_is_psx = false;
};
