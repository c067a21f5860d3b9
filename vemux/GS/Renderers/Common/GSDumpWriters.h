#pragma once

#include "vemux/GS/Renderers/Common/GSDumpBase.h"

#include <vector>

typedef struct ZSTD_CCtx_s ZSTD_CCtx;

// Writes the dump stream straight to the file.
class GSDumpUncompressed final : public GSDumpBase
{
public:
  explicit GSDumpUncompressed(std::string file_name);
  ~GSDumpUncompressed() override;

  void AppendByte(uint8_t value) override;
  void AppendBytes(const void* data, size_t size) override;
};

// Keeps the whole dump stream in memory, in a 64-byte aligned buffer that doubles as it fills.
class GsDumpBuffered : public GSDumpBase
{
public:
  explicit GsDumpBuffered(std::string file_name);
  ~GsDumpBuffered() override;

  void AppendByte(uint8_t value) override;
  void AppendBytes(const void* data, size_t size) override;

protected:
  const uint8_t* BufferData() const { return m_buffer; }
  size_t BufferUsed() const { return m_used; }

private:
  bool Reserve(size_t size);

  uint8_t* m_buffer = nullptr;
  size_t m_capacity = 0;
  size_t m_used = 0;
};

// Compresses the buffered stream into one xz stream when the dump is closed.
class GSDumpXz final : public GsDumpBuffered
{
public:
  explicit GSDumpXz(std::string file_name);
  ~GSDumpXz() override;

protected:
  void FinishContainer() override;
};

// Compresses into one zstd frame in steps of 1 MiB as the dump grows.
class GSDumpZst final : public GSDumpBase
{
public:
  explicit GSDumpZst(std::string file_name);
  ~GSDumpZst() override;

  void AppendByte(uint8_t value) override;
  void AppendBytes(const void* data, size_t size) override;

protected:
  void FinishContainer() override;

private:
  void Compress(bool end);

  ZSTD_CCtx* m_stream = nullptr;
  std::vector<uint8_t> m_staging;
  std::vector<uint8_t> m_output;
};
