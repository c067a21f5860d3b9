// The byte payloads every packet class is built from, and the interface they share with the
// packets themselves: measure, write at a running offset, deep copy.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace PacketReader {

class Payload
{
public:
  virtual ~Payload();
  // The bytes Serialize writes. Packets refresh their own length fields here.
  virtual int32_t ByteLength() = 0;
  // Writes the object at buffer + *offset and advances *offset. No bounds check: the caller
  // provides ByteLength() bytes from the offset on.
  virtual void Serialize(uint8_t* buffer, int32_t* offset) = 0;
  virtual std::unique_ptr<Payload> Duplicate() = 0;
};

// Bytes it owns.
class PayloadData : public Payload
{
public:
  // `length` zero bytes.
  explicit PayloadData(int32_t length);
  PayloadData(const uint8_t* bytes, int32_t length);

  uint8_t* Data() { return m_bytes.data(); }
  int32_t ByteLength() override;
  void Serialize(uint8_t* buffer, int32_t* offset) override;
  std::unique_ptr<Payload> Duplicate() override;

private:
  std::vector<uint8_t> m_bytes;
};

// Bytes borrowed from a buffer that must outlive it.
class PayloadPtr : public Payload
{
public:
  PayloadPtr(const uint8_t* bytes, int32_t length) : m_bytes(bytes), m_length(length) {}

  const uint8_t* Data() const { return m_bytes; }
  int32_t ByteLength() override;
  // Bytes that already lie at the write position are neither copied nor counted into *offset.
  void Serialize(uint8_t* buffer, int32_t* offset) override;
  std::unique_ptr<Payload> Duplicate() override;

private:
  const uint8_t* m_bytes;
  int32_t m_length;
};

// Writable bytes borrowed inside a frame that is edited in place: serializing writes nothing,
// since the bytes already are the frame.
class PayloadPtrEditor : public Payload
{
public:
  PayloadPtrEditor(uint8_t* bytes, int32_t length) : m_bytes(bytes), m_length(length) {}

  uint8_t* Data() { return m_bytes; }
  int32_t ByteLength() override;
  void Serialize(uint8_t* buffer, int32_t* offset) override;
  std::unique_ptr<Payload> Duplicate() override;

private:
  uint8_t* m_bytes;
  int32_t m_length;
};

// The bytes `payload` writes, in a buffer of their own.
std::vector<uint8_t> SerializedBytes(Payload& payload);

} // namespace PacketReader
