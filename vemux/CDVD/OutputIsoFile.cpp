#include "vemux/CDVD/OutputIsoFile.h"

#include "common/LogColors.h"
#include "common/Logger.h"
#include "vemux/Host/HostServices.h"

#include <fmt/format.h>

#include <cerrno>

OutputIsoFile::~OutputIsoFile()
{
  Close();
}

void OutputIsoFile::ZeroLayout()
{
  m_version = 0;
  m_offset = 0;
  m_blockofs = 0;
  m_blocksize = 0;
  m_blocks = 0;
}

bool OutputIsoFile::Create(std::string path, uint32_t version)
{
  Close();
  m_filename = std::move(path);
  m_version = version;
  m_offset = 0;
  m_blockofs = 24;
  m_blocksize = 2048;
  errno = 0;
  m_file = FileSystem::OpenOwnedStdioFile(m_filename.c_str(), "wb", nullptr);
  if (!m_file)
  {
    const int code = errno;
    Logger::FormatAndWrite(3, kLogErrorColor, "(OutputIsoFile::Create) Unable to open the file '{}' for writing: {}",
                           m_filename, code);
    ZeroLayout();
    return false;
  }
  LogInfo("isoFile create ok: %s ", m_filename.c_str());
  return true;
}

void OutputIsoFile::WriteHeader(int32_t blockofs, uint32_t blocksize, uint32_t blocks)
{
  m_blockofs = blockofs;
  m_blocksize = blocksize;
  m_blocks = blocks;
  LogInfo("blockoffset = %d", blockofs);
  LogInfo("blocksize   = %u", blocksize);
  LogInfo("blocks\t     = %u", blocks);
  if (m_version != 2)
    return;
  WriteBytes("BDV2", 4);
  if (IsOpen())
    WriteBytes(&blocksize, 4);
  if (IsOpen())
    WriteBytes(&blocks, 4);
  if (IsOpen())
    WriteBytes(&blockofs, 4);
}

void OutputIsoFile::WriteSector(const uint8_t* raw_sector, uint32_t sector)
{
  if (!IsOpen())
    return;
  if (m_version == 2)
  {
    if (sector < m_dumped_sectors.size() && m_dumped_sectors[sector])
      return;
    if (sector >= m_dumped_sectors.size())
      m_dumped_sectors.resize(static_cast<size_t>(sector) + 1);
    m_dumped_sectors[sector] = true;
    WriteBytes(&sector, 4);
  }
  else
  {
    FileSystem::SeekFile64(m_file.get(), static_cast<int64_t>(sector) * m_blocksize + m_offset, SEEK_SET);
  }
  if (IsOpen())
    WriteBytes(raw_sector + m_blockofs, m_blocksize);
}

void OutputIsoFile::WriteBytes(const void* data, size_t size)
{
  if (!IsOpen() || size == 0)
    return;
  errno = 0;
  if (std::fwrite(data, size, 1, m_file.get()) == 1)
    return;
  const int code = errno;
  Host::ReportErrorAsync("Write Error",
                         fmt::format("errno {} when trying to write {} bytes to block dump file.\n\nClosing file.",
                                     code, size));
  Close();
}

void OutputIsoFile::Close()
{
  m_dumped_sectors.clear();
  m_dumped_sectors.shrink_to_fit();
  m_file.reset();
  ZeroLayout();
}
