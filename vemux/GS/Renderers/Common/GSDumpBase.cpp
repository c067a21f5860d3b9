#include "vemux/GS/Renderers/Common/GSDumpBase.h"

#include "common/FileSystem.h"
#include "common/Logger.h"
#include "vemux/GS/GSFreezeData.h"
#include "vemux/GS/GSPrivilegedRegs.h"
#include "vemux/GS/Renderers/Common/GSDumpFormat.h"
#include "vemux/GS/Renderers/Common/GSDumpWriters.h"

#include <cstring>

GSDumpBase::GSDumpBase(std::string file_name) : m_file_name(std::move(file_name))
{
  m_file = FileSystem::OpenStdioFile(m_file_name.c_str(), "wb", nullptr);
  if (!m_file)
  {
    if (Logger::HighestSinkLevel() > 2)
      Logger::FormatAndWrite(1, 0, "GSDump: Error failed to open {}", m_file_name);
    m_failed = true;
  }
}

GSDumpBase::~GSDumpBase()
{
  Close();
}

bool GSDumpBase::Close()
{
  if (m_closed)
    return !m_failed;
  m_closed = true;
  if (m_file)
  {
    if (!m_failed)
      FinishContainer();
    // Buffered bytes reach the file only here; a failure now loses the end of the dump.
    if (std::fclose(m_file) != 0)
      m_failed = true;
    m_file = nullptr;
  }
  return !m_failed;
}

void GSDumpBase::WriteToFile(const void* data, size_t size)
{
  if (!CanWrite() || size == 0)
    return;
  if (std::fwrite(data, 1, size, m_file) != size)
  {
    LogError("GSDump: Error failed to write data");
    m_failed = true;
  }
}

void GSDumpBase::WriteHeader(std::string_view serial, uint32_t crc, uint32_t width, uint32_t height,
                             const uint32_t* pixels, const GSFreezeData& state, const GSPrivilegedRegs& regs)
{
  const uint32_t serial_size = static_cast<uint32_t>(serial.size());
  const uint32_t screenshot_size = pixels ? width * height * 4 : 0;
  const uint32_t header[GSDumpFormat::kHeaderWords] = {
    GSDumpFormat::kVersion,
    static_cast<uint32_t>(state.size),
    GSDumpFormat::kHeaderSize,
    serial_size,
    crc,
    pixels ? width : 0,
    pixels ? height : 0,
    GSDumpFormat::kHeaderSize + serial_size,
    screenshot_size,
  };
  const uint32_t marker = GSDumpFormat::kMarker;
  const uint32_t block_size = GSDumpFormat::kHeaderSize + serial_size + screenshot_size;
  AppendBytes(&marker, sizeof(marker));
  AppendBytes(&block_size, sizeof(block_size));
  AppendBytes(header, sizeof(header));
  AppendBytes(serial.data(), serial.size());
  if (pixels)
    AppendBytes(pixels, screenshot_size);
  AppendBytes(state.data, static_cast<size_t>(state.size));
  AppendBytes(&regs, sizeof(regs));
}

void GSDumpBase::AddTransferPacket(uint8_t path, const uint8_t* data, size_t size)
{
  if (size == 0)
    return;
  const uint32_t size32 = static_cast<uint32_t>(size);
  AppendByte(GSDumpFormat::kTransfer);
  AppendByte(path);
  AppendBytes(&size32, sizeof(size32));
  AppendBytes(data, size);
}

void GSDumpBase::AddReadFIFOPacket(uint32_t quadwords)
{
  if (quadwords == 0)
    return;
  AppendByte(GSDumpFormat::kReadFifo);
  AppendBytes(&quadwords, sizeof(quadwords));
}

bool GSDumpBase::AddVsyncPacket(uint8_t field, bool last, const GSPrivilegedRegs* regs)
{
  if (!CanWrite())
    return true;

  AppendByte(GSDumpFormat::kRegisters);
  AppendBytes(regs, sizeof(GSPrivilegedRegs));
  AppendByte(GSDumpFormat::kVsync);
  AppendByte(field);
  if (m_failed)
    return true;

  if (!last)
  {
    m_fields_written++;
    return false;
  }
  // A few fields past the requested ones, ending on an even count of fields so a replay loops
  // without swapping the interlaced fields.
  const uint32_t written_before = m_fields_written;
  m_fields_written++;
  m_extra_fields--;
  return m_extra_fields < 0 && (written_before & 1) != 0;
}

namespace {

template <typename Writer>
std::unique_ptr<GSDumpBase> CreateWriter(std::string file_name, std::string_view serial, uint32_t crc,
                                         uint32_t width, uint32_t height, const uint32_t* pixels,
                                         const GSFreezeData& state, const GSPrivilegedRegs& regs)
{
  std::unique_ptr<GSDumpBase> writer = std::make_unique<Writer>(std::move(file_name));
  writer->WriteHeader(serial, crc, width, height, pixels, state, regs);
  return writer;
}

} // namespace

std::unique_ptr<GSDumpBase> GSDumpBase::CreateUncompressed(std::string_view base_name, std::string_view serial,
                                                           uint32_t crc, uint32_t width, uint32_t height,
                                                           const uint32_t* pixels, const GSFreezeData& state,
                                                           const GSPrivilegedRegs& regs)
{
  return CreateWriter<GSDumpUncompressed>(std::string(base_name) + ".gs", serial, crc, width, height, pixels, state,
                                          regs);
}

std::unique_ptr<GSDumpBase> GSDumpBase::CreateXz(std::string_view base_name, std::string_view serial, uint32_t crc,
                                                 uint32_t width, uint32_t height, const uint32_t* pixels,
                                                 const GSFreezeData& state, const GSPrivilegedRegs& regs)
{
  return CreateWriter<GSDumpXz>(std::string(base_name) + ".gs.xz", serial, crc, width, height, pixels, state, regs);
}

std::unique_ptr<GSDumpBase> GSDumpBase::CreateZst(std::string_view base_name, std::string_view serial, uint32_t crc,
                                                  uint32_t width, uint32_t height, const uint32_t* pixels,
                                                  const GSFreezeData& state, const GSPrivilegedRegs& regs)
{
  return CreateWriter<GSDumpZst>(std::string(base_name) + ".gs.zst", serial, crc, width, height, pixels, state,
                                 regs);
}
