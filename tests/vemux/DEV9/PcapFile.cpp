#include "PcapFile.h"

#include "common/FileContents.h"

#include <cstring>
#include <fstream>

namespace {

constexpr uint32_t kMagicMicroseconds = 0xA1B2C3D4;
constexpr uint32_t kMagicNanoseconds = 0xA1B23C4D;
constexpr uint32_t kLinkTypeEthernet = 1;
constexpr size_t kFileHeader = 24;
constexpr size_t kRecordHeader = 16;

uint32_t Word(const std::vector<uint8_t>& bytes, size_t offset)
{
  uint32_t value;
  std::memcpy(&value, &bytes[offset], 4);
  return value;
}

void PutWord(std::ofstream& out, uint32_t value)
{
  out.write(reinterpret_cast<const char*>(&value), 4);
}

} // namespace

bool ReadPcap(const std::string& path, std::vector<Frame>* frames)
{
  const std::vector<uint8_t> bytes = ReadFileBytes(path);
  if (bytes.size() < kFileHeader)
    return false;
  const uint32_t magic = Word(bytes, 0);
  if ((magic != kMagicMicroseconds && magic != kMagicNanoseconds) || Word(bytes, 20) != kLinkTypeEthernet)
    return false;
  size_t offset = kFileHeader;
  while (offset + kRecordHeader <= bytes.size())
  {
    const uint32_t length = Word(bytes, offset + 8);
    offset += kRecordHeader;
    if (length > bytes.size() - offset)
      return false;
    frames->emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                         bytes.begin() + static_cast<std::ptrdiff_t>(offset + length));
    offset += length;
  }
  return offset == bytes.size();
}

bool WritePcap(const std::string& path, const std::vector<Frame>& frames)
{
  std::ofstream out(path, std::ios::binary);
  PutWord(out, kMagicMicroseconds);
  PutWord(out, 2 | 4 << 16);
  PutWord(out, 0);
  PutWord(out, 0);
  PutWord(out, 65535);
  PutWord(out, kLinkTypeEthernet);
  uint32_t second = 0;
  for (const Frame& frame : frames)
  {
    PutWord(out, second++);
    PutWord(out, 0);
    PutWord(out, static_cast<uint32_t>(frame.size()));
    PutWord(out, static_cast<uint32_t>(frame.size()));
    out.write(reinterpret_cast<const char*>(frame.data()), static_cast<std::streamsize>(frame.size()));
  }
  out.close();
  return !out.fail();
}
