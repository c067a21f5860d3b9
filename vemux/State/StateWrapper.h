#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

// A versioned visitor over a byte stream, used by the serial ports, pads and USB. One freeze
// function both saves and loads; values travel in their in-memory width, little-endian. A failed
// read zero-fills and sets the error flag, after which reads keep zero-filling and writes do
// nothing.
class StateWrapper
{
public:
  class IStream
  {
  public:
    virtual ~IStream();
    // The number of bytes actually read or written.
    virtual uint32_t ReadBytes(void* dst, uint32_t length) = 0;
    virtual uint32_t WriteBytes(const void* src, uint32_t length) = 0;
    virtual uint32_t Position() = 0;
    virtual bool SeekTo(uint32_t position) = 0;
    virtual bool SeekBy(int32_t offset) = 0;
  };

  // Reads the caller's bytes; refuses every write.
  class ReadOnlyMemoryStream final : public IStream
  {
  public:
    ReadOnlyMemoryStream(const void* data, uint32_t size);
    uint32_t ReadBytes(void* dst, uint32_t length) override;
    uint32_t WriteBytes(const void* src, uint32_t length) override;
    uint32_t Position() override;
    bool SeekTo(uint32_t position) override;
    bool SeekBy(int32_t offset) override;

  private:
    const uint8_t* m_data;
    uint32_t m_size;
    uint32_t m_position = 0;
  };

  // Reads and writes an owned vector that grows as it is written.
  class VectorMemoryStream final : public IStream
  {
  public:
    VectorMemoryStream();
    explicit VectorMemoryStream(uint32_t reserve);
    uint32_t ReadBytes(void* dst, uint32_t length) override;
    uint32_t WriteBytes(const void* src, uint32_t length) override;
    uint32_t Position() override;
    bool SeekTo(uint32_t position) override;
    bool SeekBy(int32_t offset) override;

    const std::vector<uint8_t>& Buffer() const { return m_buffer; }

  private:
    std::vector<uint8_t> m_buffer;
    uint32_t m_position = 0;
  };

  enum class Mode : int32_t
  {
    Read = 0,
    Write = 1,
  };

  StateWrapper(IStream* stream, Mode mode, uint32_t version);
  StateWrapper(const StateWrapper&) = delete;
  StateWrapper& operator=(const StateWrapper&) = delete;

  bool HasError() const { return m_error; }
  bool IsReading() const { return m_mode == Mode::Read; }
  bool IsWriting() const { return m_mode == Mode::Write; }
  uint32_t Version() const { return m_version; }
  IStream* Stream() const { return m_stream; }

  void TransferBytes(void* buffer, uint32_t length);
  template <typename T>
  void Transfer(T& value)
  {
    static_assert(std::is_trivially_copyable_v<T> && !std::is_same_v<T, bool>);
    TransferBytes(&value, sizeof(T));
  }
  // One byte: 0 or 1 written, non-zero read as true; false in error.
  void TransferBool(bool& value);
  // A u32 length, then the bytes without a terminator; the string is cut at its first NUL.
  void TransferString(std::string& value);
  // Reading: false, with a log line, when the stream holds another text here; the error flag is
  // not set, so the caller decides. False in error.
  bool CheckMarker(const char* marker);
  // Reading: whether the marker comes next, leaving the stream where it was and the error flag
  // untouched, so a freeze can tell a state written before its section existed. False in error.
  bool MarkerIsNext(const char* marker);

private:
  IStream* m_stream;
  Mode m_mode;
  uint32_t m_version;
  bool m_error = false;
};
