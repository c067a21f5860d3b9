#pragma once

#include "common/Threading.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

class Error;
class ProgressCallback;

// The size of the pieces a precache reads a whole image in, between progress updates.
inline constexpr uint64_t kPrecachePieceBytes = 0x1000000;

// The base of every disc-image reader. A subclass says how its image is cut into chunks and how
// one chunk is read; the base turns block requests into chunk reads, keeps the two most recent
// chunks in a cache, serves requests on the calling thread or on its worker thread and reads
// ahead after each request.
//
// The owner calls Close() before destroying a reader.
class ThreadedFileReader
{
public:
  // id -1 marks an offset at or past the end of the image.
  struct Chunk
  {
    int64_t id;
    uint64_t start;
    uint32_t length;
  };

  ThreadedFileReader(const ThreadedFileReader&) = delete;
  ThreadedFileReader& operator=(const ThreadedFileReader&) = delete;

  bool Open(std::string path, Error* error);
  // Synchronous; returns the bytes delivered.
  int ReadBlocks(void* destination, uint32_t sector, uint32_t count);
  // The destination must stay valid until WaitRead() returns.
  void StartRead(void* destination, uint32_t sector, uint32_t count);
  int WaitRead();
  void Close();
  bool Precache(ProgressCallback* progress, Error* error);

  // Changing the layout first stops the worker's read-ahead and empties the cache: the worker
  // reads the layout, and a block dump's chunks depend on the block size.
  void SetBlockSize(uint32_t bytes);
  void SetDataOffset(uint32_t bytes);
  uint32_t GetBlockSize() const { return m_block_size; }
  uint32_t GetDataOffset() const { return m_data_offset; }
  const std::string& GetFileName() const { return m_filename; }

  virtual ~ThreadedFileReader();

  virtual Chunk LocateChunk(uint64_t offset) = 0;
  // Bytes written (never more than the chunk's length); 0 when the read failed; -1 for an
  // invalid id.
  virtual int LoadChunk(void* destination, int64_t chunk_id) = 0;
  // Blocks of the image at the current block size.
  virtual int CountBlocks() = 0;

protected:
  // Starts the worker thread.
  ThreadedFileReader();

  virtual bool OpenImage(std::string path, Error* error) = 0;
  // Loads the whole image into memory; the base does not support it.
  virtual bool PreloadImage(ProgressCallback* progress, Error* error);
  virtual void CloseImage() = 0;

  bool CheckPrecacheMemory(uint64_t bytes_needed, Error* error);
  // Ends the request in flight and waits until the worker is idle. Subclass destructors call it
  // first, so that the worker never reaches into a half-destroyed reader.
  void CancelAndWait();

  std::string m_filename;
  // Bytes before block 0.
  uint32_t m_data_offset = 0;
  // Bytes delivered per block.
  uint32_t m_block_size = 2048;
  // When not 0, the distance between blocks in the image; only the first block-size bytes of
  // each stride are delivered.
  uint32_t m_internal_block_size = 0;

private:
  struct CacheBuffer
  {
    uint8_t* data = nullptr;
    uint64_t start = 0;
    // Written with release order after the bytes are in place.
    std::atomic<uint32_t> size{0};
    uint32_t capacity = 0;
  };

  // Where a run of image bytes starts: its offset, and how far into a stride that offset lies.
  struct Cursor
  {
    uint8_t* destination;
    uint64_t offset;
    uint32_t remaining;
    uint32_t phase;
  };

  void WorkerLoop();
  void ReadAhead(uint64_t offset);
  CacheBuffer* FetchChunk(const Chunk& chunk, bool on_worker);
  bool ReadFromCache(Cursor& cursor);
  bool ReadDirect(Cursor cursor, bool on_worker);
  // Copies `bytes` image bytes into the cursor's destination and advances it; returns the
  // destination bytes written.
  uint32_t CopyOut(Cursor& cursor, const uint8_t* source, uint32_t bytes) const;
  uint32_t Stride() const { return m_internal_block_size ? m_internal_block_size : m_block_size; }
  // False when the request does not fit the 32-bit size of a request.
  bool Address(uint32_t sector, uint32_t count, uint64_t* offset, uint32_t* size) const;
  void PostRequest(uint64_t start, uint32_t size, uint32_t phase, void* destination);
  void StopAndEmptyCache();

  std::atomic<uint32_t> m_bytes_delivered{0};
  std::atomic<void*> m_request_destination{nullptr};
  uint64_t m_request_start = 0;
  uint32_t m_request_size = 0;
  uint32_t m_request_phase = 0;
  std::atomic<bool> m_cancel{false};
  CacheBuffer m_buffers[2];
  uint32_t m_next_buffer = 0;

  Threading::Thread m_worker;
  std::mutex m_mutex;
  std::condition_variable m_cv;
  bool m_quit = false;
  bool m_running = false;
};
