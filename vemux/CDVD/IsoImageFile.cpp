#include "vemux/CDVD/IsoImageFile.h"

#include "common/Error.h"
#include "common/LogColors.h"
#include "common/Logger.h"
#include "common/Path.h"
#include "common/TextUtil.h"
#include "vemux/CDVD/BlockdumpFileReader.h"
#include "vemux/CDVD/CdvdBcd.h"
#include "vemux/CDVD/ChdFileReader.h"
#include "vemux/CDVD/CsoFileReader.h"
#include "vemux/CDVD/DiscSourceIo.h"
#include "vemux/CDVD/FlatFileReader.h"
#include "vemux/CDVD/GzippedFileReader.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr LogColor kOpenColor = 14;

struct Layout
{
  uint32_t blocksize;
  int32_t offset;
  int32_t blockofs;
};

// Tried in this order. 307200 is 150 sectors of 2048 bytes in front of the data.
constexpr Layout kImageLayouts[] = {
  {2048, 0, 24}, {2336, 0, 16}, {2352, 0, 0}, {2448, 0, 0}, {2048, 307200, 24}, {2352, 307200, 0}, {2448, 307200, 0},
};

// First raw byte and byte count of each sector mode.
struct ModeSpan
{
  int32_t first;
  int32_t bytes;
};
constexpr ModeSpan kModeSpans[] = {{0, 2352}, {12, 2340}, {24, 2328}, {24, 2048}};
constexpr uint32_t kUserDataMode = 3;

constexpr uint8_t kSyncPattern[12] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

// A raw sector that starts with the sync pattern and whose header names mode 1.
bool IsModeOneSector(const uint8_t* raw)
{
  return std::memcmp(raw, kSyncPattern, sizeof(kSyncPattern)) == 0 && raw[15] == 1;
}

void LogPastEnd(uint32_t sector, uint32_t blocks)
{
  Logger::FormatAndWrite(1, kLogErrorColor, "isoFile error: Block index is past the end of file! ({} >= {}).", sector,
                         blocks);
}

std::unique_ptr<ThreadedFileReader> ReaderForExtension(std::string_view extension)
{
  if (TextUtil::EqualsIgnoreCase(extension, "chd"))
    return std::make_unique<ChdFileReader>();
  if (TextUtil::EqualsIgnoreCase(extension, "cso") || TextUtil::EqualsIgnoreCase(extension, "zso"))
    return std::make_unique<CsoFileReader>();
  if (TextUtil::EqualsIgnoreCase(extension, "gz"))
    return std::make_unique<GzippedFileReader>();
  if (TextUtil::EqualsIgnoreCase(extension, "dump"))
    return std::make_unique<BlockdumpFileReader>();
  return std::make_unique<FlatFileReader>();
}

} // namespace

const char* IsoImageTypeName(IsoImageType type)
{
  switch (type)
  {
    case IsoImageType::Illegal:
      return "Illegal media";
    case IsoImageType::Cd:
      return "CD";
    case IsoImageType::Dvd:
      return "DVD";
    case IsoImageType::AudioCd:
      return "Audio CD";
    case IsoImageType::Dvd9:
      return "DVD9 (dual-layer)";
  }
  return "Unknown or corrupt";
}

IsoImageFile::IsoImageFile() = default;

IsoImageFile::~IsoImageFile()
{
  Close();
}

void IsoImageFile::ResetLayout()
{
  m_type = IsoImageType::Illegal;
  m_offset = 0;
  m_blockofs = 0;
  m_user_data_start = kModeTwoUserDataStart;
  m_blocksize = 0;
  m_blocks = 0;
  m_read_in_progress = false;
  m_current_sector = UINT32_MAX;
  m_read_sector = -1;
}

void IsoImageFile::Close()
{
  if (m_reader)
  {
    m_reader->Close();
    m_reader.reset();
  }
  ResetLayout();
}

bool IsoImageFile::Open(std::string path, Error* error)
{
  Close();
  m_filename = std::move(path);

  m_reader = ReaderForExtension(Path::ExtensionOf(m_filename));
  if (!m_reader->Open(m_filename, error))
  {
    m_reader.reset();
    return false;
  }

  if (!DetectLayout())
  {
    Error::ReportText(error, fmt::format("Unable to identify the ISO image type for '{}'",
                                         Path::FileNamePart(m_filename)));
    Close();
    return false;
  }

  m_blocks = static_cast<uint32_t>(std::max(m_reader->CountBlocks(), 0));
  LogInfoColoured(kOpenColor, "isoFile open ok: %s", m_filename.c_str());
  LogInfo("  Image type  = %s", IsoImageTypeName(m_type));
  LogVerbose("  blocks      = %u", m_blocks);
  LogVerbose("  offset      = %d", m_offset);
  LogVerbose("  blocksize   = %u", m_blocksize);
  LogVerbose("  blockoffset = %d", m_blockofs);
  return true;
}

bool IsoImageFile::DetectLayout()
{
  m_type = IsoImageType::Illegal;
  if (m_reader->CountBlocks() < 17)
    return false;
  // Only sectors 0 to 16 are readable while probing.
  m_blocks = 17;
  for (const Layout& layout : kImageLayouts)
  {
    if (ProbeLayout(layout.blocksize, layout.offset, layout.blockofs))
      return true;
  }
  // No volume descriptor anywhere: taken as an audio disc of raw sectors with sub-channel data.
  m_offset = 0;
  m_blockofs = 0;
  m_user_data_start = kModeTwoUserDataStart;
  m_blocksize = 2448;
  m_type = IsoImageType::AudioCd;
  m_reader->SetDataOffset(0);
  m_reader->SetBlockSize(2448);
  return true;
}

bool IsoImageFile::ProbeLayout(uint32_t blocksize, int32_t offset, int32_t blockofs)
{
  m_blocksize = blocksize;
  m_offset = offset;
  m_blockofs = blockofs;
  m_user_data_start = kModeTwoUserDataStart;
  m_reader->SetDataOffset(static_cast<uint32_t>(offset));
  m_reader->SetBlockSize(blocksize);
  if (m_blocks <= 16)
  {
    LogPastEnd(16, m_blocks);
    return false;
  }

  uint8_t buffer[kRawBufferBytes] = {};
  const int got = m_reader->ReadBlocks(buffer + blockofs, 16, 1);
  if (got < static_cast<int>(blocksize))
    return false;
  // Bytes 1 to 5 of the user data: the identifier of a volume descriptor. The raw sectors of a
  // mode 1 disc have no subheader, so their user data follows the header at once.
  if (std::memcmp(buffer + kModeTwoUserDataStart + 1, "CD001", 5) != 0)
  {
    if (blocksize != kDiscRawSectorBytes || !IsModeOneSector(buffer) ||
        std::memcmp(buffer + kModeOneUserDataStart + 1, "CD001", 5) != 0)
      return false;
    m_user_data_start = kModeOneUserDataStart;
  }
  // The low half of the root directory's data length: one sector on a CD.
  const uint8_t* descriptor = buffer + m_user_data_start;
  const uint16_t root_length = static_cast<uint16_t>(descriptor[166] | (descriptor[167] << 8));
  m_type = root_length == 2048 ? IsoImageType::Cd : IsoImageType::Dvd;
  return true;
}

int IsoImageFile::ReadBlock(uint8_t* destination, uint32_t sector)
{
  if (sector >= m_blocks || !m_reader)
  {
    LogPastEnd(sector, m_blocks);
    return -1;
  }
  return m_reader->ReadBlocks(destination + m_blockofs, sector, 1);
}

void IsoImageFile::QueueBlockRead(uint32_t sector)
{
  m_current_sector = sector;
  if (sector >= m_blocks || !m_reader)
  {
    LogPastEnd(sector, m_blocks);
    return;
  }
  // The sector is in the read buffer already, or on its way.
  if (static_cast<int32_t>(sector) == m_read_sector)
    return;
  m_read_sector = static_cast<int32_t>(sector);
  m_reader->StartRead(m_read_buffer, sector, 1);
  m_read_in_progress = true;
}

int IsoImageFile::CompleteBlockRead(uint8_t* destination, uint32_t mode)
{
  if (m_current_sector >= m_blocks)
    return 0;
  if (m_read_in_progress)
  {
    const int got = m_reader->WaitRead();
    m_read_in_progress = false;
    // A short count is a failed read as much as none at all.
    if (got < static_cast<int>(m_blocksize))
    {
      m_read_sector = -1;
      return -1;
    }
  }

  // Modes above 3 (CD-DA reads) deliver the raw sector, as mode 0 does.
  ModeSpan span = kModeSpans[mode <= 3 ? mode : 0];
  if (mode == kUserDataMode)
    span.first = m_user_data_start;
  const int32_t lead = m_blockofs - span.first;
  const int32_t count = std::min(span.first + span.bytes, m_blockofs + static_cast<int32_t>(m_blocksize)) -
                        std::max(span.first, m_blockofs);
  uint8_t* out = destination;
  if (lead > 0)
  {
    std::memset(out, 0, static_cast<size_t>(lead));
    out += lead;
  }
  if (count > 0)
    std::memcpy(out, m_read_buffer + std::max(0, span.first - m_blockofs), static_cast<size_t>(count));

  if (lead >= 12 && m_type == IsoImageType::Cd)
  {
    // A sector header in front of user data from a 2048-byte image: its address and mode 2.
    const uint32_t address = m_current_sector + 150;
    const uint32_t minutes = address / 4500;
    const uint32_t seconds = (address - minutes * 4500) / 75;
    uint8_t* header = out - 12;
    header[0] = cdvdToBcd(minutes);
    header[1] = cdvdToBcd(seconds);
    header[2] = cdvdToBcd(address % 75);
    header[3] = 2;
  }
  return 0;
}
