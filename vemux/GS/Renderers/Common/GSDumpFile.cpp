#include "vemux/GS/Renderers/Common/GSDumpFile.h"

#include "common/Error.h"
#include "common/FileSystem.h"
#include "common/Logger.h"
#include "vemux/GS/Renderers/Common/GSDumpFormat.h"
#include "vemux/GS/Renderers/Common/GSDumpReaders.h"
#include "vemux/Host/Host.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

constexpr size_t kReadStep = 16u << 20;
constexpr size_t kPacketAreaInitial = 8u << 20;

void ReportParseError(Error* error, std::string_view text)
{
  Error::ReportText(error, Host::LookupTranslationAsString("GSDumpFile", text));
}

bool EndsWithIgnoringCase(std::string_view text, std::string_view ending)
{
  if (text.size() < ending.size())
    return false;
  return std::equal(ending.begin(), ending.end(), text.end() - ending.size(), [](char a, char b) {
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(a) == lower(b);
  });
}

uint32_t LoadU32(const uint8_t* p)
{
  uint32_t value;
  std::memcpy(&value, p, sizeof(value));
  return value;
}

} // namespace

GSDumpFile::~GSDumpFile()
{
  if (m_file)
    std::fclose(m_file);
}

std::unique_ptr<GSDumpFile> GSDumpFile::OpenByExtension(const char* path, Error* error)
{
  FileSystem::OwnedFile file = FileSystem::OpenOwnedReadableFile(path, FileSystem::ReadableKind::File, error);
  if (!file)
    return nullptr;

  std::unique_ptr<GSDumpFile> reader;
  if (EndsWithIgnoringCase(path, ".xz"))
    reader = std::make_unique<GSDumpLzma>();
  else if (EndsWithIgnoringCase(path, ".zst"))
    reader = std::make_unique<GSDumpDecompressZst>();
  else
    reader = std::make_unique<GSDumpRaw>();
  if (!reader->Open(file.release(), error))
    return nullptr;
  return reader;
}

bool GSDumpFile::ReadExactly(std::vector<uint8_t>& out, size_t size)
{
  out.clear();
  while (out.size() < size)
  {
    const size_t done = out.size();
    const size_t step = std::min(size - done, kReadStep);
    out.resize(done + step);
    const size_t got = Read(out.data() + done, step);
    if (got != step)
    {
      out.resize(done + got);
      return false;
    }
  }
  return true;
}

bool GSDumpFile::ReadAllRemaining()
{
  m_packet_data.resize(kPacketAreaInitial);
  size_t used = 0;
  for (;;)
  {
    const size_t room = m_packet_data.size() - used;
    const size_t got = Read(m_packet_data.data() + used, room);
    used += got;
    if (got < room)
      break;
    m_packet_data.resize(m_packet_data.size() * 2);
  }
  m_packet_data.resize(used);
  return IsEof();
}

bool GSDumpFile::ParseDump(Error* error)
{
  uint8_t words[8];
  if (Read(words, sizeof(words)) != sizeof(words))
  {
    ReportParseError(error, "Failed to read header.");
    return false;
  }
  const uint32_t first = LoadU32(words);
  const uint32_t block_size = LoadU32(words + 4);

  std::vector<uint8_t> block;
  if (!ReadExactly(block, block_size))
  {
    ReportParseError(error, "Failed to read state data.");
    return false;
  }

  m_serial.clear();
  if (first == GSDumpFormat::kMarker)
  {
    if (block.size() < GSDumpFormat::kHeaderSize)
    {
      ReportParseError(error, "GSDump header is corrupted.");
      return false;
    }
    const uint32_t state_size = LoadU32(block.data() + 4);
    const uint32_t serial_offset = LoadU32(block.data() + 8);
    const uint32_t serial_size = LoadU32(block.data() + 12);
    m_crc = LoadU32(block.data() + 16);
    if (serial_size != 0)
    {
      // Compared in 64 bits: offset plus size must not wrap past the block.
      if (serial_offset > block_size || uint64_t{serial_offset} + serial_size > block_size)
      {
        ReportParseError(error, "GSDump header is corrupted.");
        return false;
      }
      m_serial.assign(reinterpret_cast<const char*>(block.data()) + serial_offset, serial_size);
    }
    if (!ReadExactly(m_state_data, state_size))
    {
      ReportParseError(error, "Failed to read real state data");
      return false;
    }
  }
  else
  {
    m_crc = first;
    m_state_data = std::move(block);
  }

  if (!ReadExactly(m_regs_data, GSDumpFormat::kRegistersSize))
  {
    ReportParseError(error, "Failed to read regs data.");
    return false;
  }
  if (!ReadAllRemaining())
  {
    ReportParseError(error, "Failed to read packet.");
    return false;
  }
  return SplitPackets(error);
}

bool GSDumpFile::SplitPackets(Error* error)
{
  m_packets.clear();
  const uint8_t* p = m_packet_data.data();
  const uint8_t* const end = p + m_packet_data.size();
  while (p < end)
  {
    Packet packet{};
    packet.type = *p++;
    packet.path = GSDumpFormat::kNoPath;
    switch (packet.type)
    {
      case GSDumpFormat::kTransfer:
        if (end - p < 1)
        {
          ReportParseError(error, "Failed to read byte.");
          return false;
        }
        packet.path = *p++;
        if (end - p < 4)
        {
          ReportParseError(error, "Failed to read word.");
          return false;
        }
        packet.length = LoadU32(p);
        p += 4;
        break;
      case GSDumpFormat::kVsync: packet.length = 1; break;
      case GSDumpFormat::kReadFifo: packet.length = 4; break;
      case GSDumpFormat::kRegisters: packet.length = GSDumpFormat::kRegistersSize; break;
      default:
        Error::ReportText(error, fmt::format(fmt::runtime(Host::LookupTranslationAsString(
                                                 "GSDumpFile", "Unknown packet type {}")),
                                             packet.type));
        return false;
    }
    const size_t remaining = static_cast<size_t>(end - p);
    if (packet.length > remaining)
    {
      LogWarning("(GSDump) Dropping last packet of %u bytes (we only have %u bytes)", packet.length,
                 static_cast<uint32_t>(remaining));
      break;
    }
    packet.data = packet.length ? p : nullptr;
    p += packet.length;
    m_packets.push_back(packet);
  }
  return true;
}
