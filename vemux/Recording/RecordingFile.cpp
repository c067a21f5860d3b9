#include "vemux/Recording/RecordingFile.h"

#include "common/Error.h"
#include "vemux/Recording/InputRecording.h"
#include "vemux/Recording/InputRecordingLog.h"

#include <fmt/format.h>

#include <cstdio>
#include <cstring>

namespace {

uint32_t LoadLe32(const uint8_t* at)
{
  return static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) | (static_cast<uint32_t>(at[2]) << 16) |
         (static_cast<uint32_t>(at[3]) << 24);
}

} // namespace

bool RecordingFile::openExisting(const std::string& path, Error* error)
{
  FileSystem::OwnedFile file = FileSystem::OpenOwnedStdioFile(path.c_str(), "r+b", error);
  if (!file)
    return false;
  uint8_t counters[8];
  if (FileSystem::SeekFile64(file.get(), kTotalFramesOffset, SEEK_SET) != 0 ||
      std::fread(counters, 1, sizeof(counters), file.get()) != sizeof(counters))
  {
    Error::ReportText(error, fmt::format("'{}' is too short for an input recording", path));
    return false;
  }
  m_file = std::move(file);
  m_path = path;
  m_total_frames = LoadLe32(counters);
  m_undo_count = LoadLe32(counters + 4);
  return true;
}

bool RecordingFile::close()
{
  if (!m_file)
    return false;
  m_file.reset();
  m_path.clear();
  return true;
}

bool RecordingFile::storeCounter(int64_t offset, uint32_t value, const char* what)
{
  const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  if (FileSystem::SeekFile64(m_file.get(), offset, SEEK_SET) != 0 ||
      std::fwrite(bytes, 1, sizeof(bytes), m_file.get()) != sizeof(bytes) || std::fflush(m_file.get()) != 0)
  {
    InputRecordingLog::Console(fmt::format("Failed to store the {} in '{}': {}", what, m_path, std::strerror(errno)));
    return false;
  }
  return true;
}

void RecordingFile::storeFrameTotal(uint32_t frames)
{
  if (!m_file)
    return;
  m_total_frames = frames;
  storeCounter(kTotalFramesOffset, frames, "total frames");
  InputRecording::InformGSThread();
}

void RecordingFile::countUndo()
{
  ++m_undo_count;
  if (!m_file)
    return;
  storeCounter(kUndoCountOffset, m_undo_count, "undo count");
  InputRecording::InformGSThread();
}

std::optional<PadSnapshot> RecordingFile::readPadFrame(uint32_t frame, uint32_t port, uint32_t slot)
{
  if (!m_file)
    return std::nullopt;
  PadSnapshot::Record record;
  if (FileSystem::SeekFile64(m_file.get(), recordOffset(frame, port), SEEK_SET) != 0 ||
      std::fread(record.data(), 1, record.size(), m_file.get()) != record.size())
    return std::nullopt;
  return PadSnapshot(port, slot, record);
}

bool RecordingFile::writePadFrame(uint32_t frame, const PadSnapshot& snapshot)
{
  if (!m_file)
    return false;
  if (FileSystem::SeekFile64(m_file.get(), recordOffset(frame, snapshot.port()), SEEK_SET) != 0)
    return false;
  for (const uint8_t byte : snapshot.toRecord())
  {
    if (std::fputc(byte, m_file.get()) == EOF)
      return false;
  }
  // Each record is flushed, so the file is complete up to the last frame written.
  std::fflush(m_file.get());
  return true;
}
