#pragma once

#include "vemux/CDVD/ThreadedFileReader.h"

#include "common/FileSystem.h"

#include <memory>
#include <vector>

struct z_stream_s;

// Reads images of independently compressed frames of one size: CSO ("CISO", raw deflate frames)
// and ZSO ("ZISO", LZ4 frames). The magic decides the codec, not the extension. A chunk is one
// frame.
class CsoFileReader final : public ThreadedFileReader
{
public:
  CsoFileReader();
  ~CsoFileReader() override;

  Chunk LocateChunk(uint64_t offset) override;
  int LoadChunk(void* destination, int64_t chunk_id) override;
  int CountBlocks() override;

protected:
  bool OpenImage(std::string path, Error* error) override;
  bool PreloadImage(ProgressCallback* progress, Error* error) override;
  void CloseImage() override;

private:
  bool ReadHeader(Error* error);
  bool ValidateHeader(const uint8_t* header, Error* error);
  bool InitBuffers(Error* error);
  // The bytes the frame decoded to, or -1 when it is no valid frame.
  int64_t DecodeFrame(const uint8_t* input, uint32_t input_bytes, void* destination);
  // A frame decodes to a whole frame, or the image's last frame to the bytes the image has left.
  bool DecodedWholeFrame(int64_t chunk_id, int64_t decoded) const;
  // Reads up to `bytes` at `position`, seeking only when the file is elsewhere: frames are small
  // and mostly read in order. -1 when the seek fails.
  int64_t ReadAt(uint64_t position, void* destination, uint64_t bytes);

  uint32_t m_frame_size = 0;
  uint8_t m_frame_shift = 0;
  uint8_t m_index_shift = 0;
  bool m_uses_lz4 = false;
  std::vector<uint8_t> m_read_buffer;
  // frames + 1 entries; bit 31 marks a stored frame, the rest shifted by the index shift is the
  // frame's position in the file.
  std::vector<uint32_t> m_index;
  uint64_t m_total_size = 0;
  // The file's stream buffer; it outlives the file.
  std::unique_ptr<char[]> m_stream_buffer;
  FileSystem::OwnedFile m_file;
  // Where the next read of the file starts; -1 when unknown.
  int64_t m_file_position = -1;
  std::unique_ptr<uint8_t[]> m_precache;
  uint64_t m_precache_size = 0;
  std::unique_ptr<z_stream_s> m_inflate;
  bool m_inflate_ready = false;
};
