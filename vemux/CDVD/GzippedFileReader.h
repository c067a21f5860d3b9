#pragma once

#include "vemux/CDVD/ThreadedFileReader.h"

#include "common/FileSystem.h"

#include <memory>
#include <optional>

struct GzipAccessIndex;
struct z_stream_s;

// Reads an image that is one gzip (or zlib) stream, with random access through an index of
// access points about every 4 MiB. The index is built by one scan and kept in an index file;
// chunks are 4 MiB spans of the image, and reading them in order continues one stream.
class GzippedFileReader final : public ThreadedFileReader
{
public:
  GzippedFileReader();
  ~GzippedFileReader() override;

  Chunk LocateChunk(uint64_t offset) override;
  int LoadChunk(void* destination, int64_t chunk_id) override;
  int CountBlocks() override;

  // The index file of an image from the template (section "EmuCore", key
  // "GzipIsoIndexTemplate"); no value, with the reason in `error`, for an invalid template.
  static std::optional<std::string> IndexFileName(std::string_view image_path, std::string_view index_template,
                                                  Error* error);

protected:
  bool OpenImage(std::string path, Error* error) override;
  void CloseImage() override;

private:
  bool LoadOrBuildIndex(Error* error);
  int Extract(uint8_t* destination, int64_t offset, int32_t length);
  void EndStream();

  std::unique_ptr<GzipAccessIndex> m_index;
  FileSystem::OwnedFile m_file;
  int64_t m_live_position = 0;
  // The file offset of the first input byte the live stream has not consumed.
  int64_t m_saved_position = 0;
  std::unique_ptr<z_stream_s> m_stream;
  bool m_live = false;
  std::unique_ptr<uint8_t[]> m_input;
  std::unique_ptr<uint8_t[]> m_discard;
};
