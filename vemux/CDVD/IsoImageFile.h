#pragma once

#include <cstdint>
#include <memory>
#include <string>

class Error;
class ThreadedFileReader;

// The detected kind of an image. Detection yields Illegal, Cd, Dvd and AudioCd.
enum class IsoImageType : uint32_t
{
  Illegal = 0,
  Cd = 1,
  Dvd = 2,
  AudioCd = 3,
  Dvd9 = 4,
};

const char* IsoImageTypeName(IsoImageType type);

// An opened disc image: the reader chosen by the file's extension and the sector layout found in
// the file. Sectors are read into raw-sector buffers of kRawBufferBytes, where the 2048 user bytes
// of a data sector start at byte 24, or at byte 16 in the raw sectors of a mode 1 disc.
class IsoImageFile
{
public:
  // One raw sector with its 96 bytes of sub-channel data.
  static constexpr uint32_t kRawBufferBytes = 2448;
  // Where a raw sector's user bytes start: right after the sync pattern and header in mode 1,
  // after the 8-byte subheader that follows them in mode 2.
  static constexpr int32_t kModeOneUserDataStart = 16;
  static constexpr int32_t kModeTwoUserDataStart = 24;

  IsoImageFile();
  ~IsoImageFile();
  IsoImageFile(const IsoImageFile&) = delete;
  IsoImageFile& operator=(const IsoImageFile&) = delete;

  bool Open(std::string path, Error* error);
  void Close();

  // Reads one sector at `destination` + blockofs of a kRawBufferBytes buffer; the bytes read,
  // -1 for a sector past the end.
  int ReadBlock(uint8_t* destination, uint32_t sector);
  void QueueBlockRead(uint32_t sector);
  // Finishes the queued read and copies the sector in a `CdvdSectorMode`: 0 on success (also
  // when the sector lay past the end and nothing was copied), -1 when the read failed.
  int CompleteBlockRead(uint8_t* destination, uint32_t mode);

  bool DetectLayout();
  bool ProbeLayout(uint32_t blocksize, int32_t offset, int32_t blockofs);

  ThreadedFileReader* reader() const { return m_reader.get(); }
  const std::string& filename() const { return m_filename; }
  IsoImageType type() const { return m_type; }
  int32_t offset() const { return m_offset; }
  int32_t blockofs() const { return m_blockofs; }
  // The byte of a raw-sector buffer at which a sector's 2048 user bytes start.
  int32_t userDataStart() const { return m_user_data_start; }
  uint32_t blocksize() const { return m_blocksize; }
  uint32_t blocks() const { return m_blocks; }

private:
  void ResetLayout();

  std::string m_filename;
  std::unique_ptr<ThreadedFileReader> m_reader;
  uint32_t m_current_sector = UINT32_MAX;
  IsoImageType m_type = IsoImageType::Illegal;
  int32_t m_offset = 0;
  int32_t m_blockofs = 0;
  int32_t m_user_data_start = kModeTwoUserDataStart;
  uint32_t m_blocksize = 0;
  uint32_t m_blocks = 0;
  bool m_read_in_progress = false;
  int32_t m_read_sector = -1;
  uint8_t m_read_buffer[kRawBufferBytes] = {};
};
