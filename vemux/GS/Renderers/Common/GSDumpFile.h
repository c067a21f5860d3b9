#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class Error;

// Reads a GS dump in any of its containers into memory: serial, CRC, GS state, registers and
// the packet list, whose entries point into the loaded packet data.
class GSDumpFile
{
public:
  struct Packet
  {
    uint8_t type;        // GSDumpFormat packet type
    const uint8_t* data; // into the packet data; null for an empty transfer
    uint32_t length;
    uint8_t path;        // 0-3 for transfers, GSDumpFormat::kNoPath for the others
  };

  virtual ~GSDumpFile();
  // Takes over the file, also when it fails.
  virtual bool Open(std::FILE* file, Error* error) = 0;
  // True once the whole stream was delivered without a read or decoding error.
  virtual bool IsEof() = 0;
  virtual size_t Read(void* destination, size_t size) = 0;

  GSDumpFile(const GSDumpFile&) = delete;
  GSDumpFile& operator=(const GSDumpFile&) = delete;

  // ".xz" (any case) is read as xz, else ".zst" (any case) as zstd, anything else as a raw
  // stream. Null with the error filled in when the file cannot be opened or its container not.
  static std::unique_ptr<GSDumpFile> OpenByExtension(const char* path, Error* error);

  bool ParseDump(Error* error);

  const std::string& GetSerial() const { return m_serial; }
  uint32_t GetCRC() const { return m_crc; }
  const std::vector<uint8_t>& GetRegsData() const { return m_regs_data; }
  const std::vector<uint8_t>& GetStateData() const { return m_state_data; }
  const std::vector<Packet>& GetPackets() const { return m_packets; }

protected:
  GSDumpFile() = default;

  std::FILE* m_file = nullptr;

private:
  // Reads exactly size bytes into out, growing it in steps so that a size read from a damaged
  // file costs no more memory than the file delivers.
  bool ReadExactly(std::vector<uint8_t>& out, size_t size);
  bool ReadAllRemaining();
  bool SplitPackets(Error* error);

  std::string m_serial;
  uint32_t m_crc = 0;
  std::vector<uint8_t> m_regs_data;
  std::vector<uint8_t> m_state_data;
  std::vector<uint8_t> m_packet_data;
  std::vector<Packet> m_packets;
};
