#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

struct GSFreezeData;
struct GSPrivilegedRegs;

// Writes a GS dump: the header with the GS state and the privileged registers at the start, then
// every GIF transfer, read-back and field the GS sees. The concrete writers differ only in the
// container they store the stream in.
//
// A writer whose file could not be opened, or on which any write or the container's end failed,
// is failed: it stops writing, its next AddVsyncPacket reports it finished, and Close answers
// false, so the dump is never announced as saved.
class GSDumpBase
{
public:
  virtual void AppendByte(uint8_t value) = 0;
  virtual void AppendBytes(const void* data, size_t size) = 0;
  virtual ~GSDumpBase();

  GSDumpBase(const GSDumpBase&) = delete;
  GSDumpBase& operator=(const GSDumpBase&) = delete;

  // The writers, each already holding the complete header; the file is base_name plus ".gs",
  // ".gs.xz" or ".gs.zst". Pixels cover width x height 32-bit pixels, or are null with a size of
  // 0 x 0.
  static std::unique_ptr<GSDumpBase> CreateUncompressed(std::string_view base_name, std::string_view serial,
                                                        uint32_t crc, uint32_t width, uint32_t height,
                                                        const uint32_t* pixels, const GSFreezeData& state,
                                                        const GSPrivilegedRegs& regs);
  static std::unique_ptr<GSDumpBase> CreateXz(std::string_view base_name, std::string_view serial, uint32_t crc,
                                              uint32_t width, uint32_t height, const uint32_t* pixels,
                                              const GSFreezeData& state, const GSPrivilegedRegs& regs);
  static std::unique_ptr<GSDumpBase> CreateZst(std::string_view base_name, std::string_view serial, uint32_t crc,
                                               uint32_t width, uint32_t height, const uint32_t* pixels,
                                               const GSFreezeData& state, const GSPrivilegedRegs& regs);

  void WriteHeader(std::string_view serial, uint32_t crc, uint32_t width, uint32_t height, const uint32_t* pixels,
                   const GSFreezeData& state, const GSPrivilegedRegs& regs);
  // Nothing is recorded for a size or count of 0.
  void AddTransferPacket(uint8_t path, const uint8_t* data, size_t size);
  void AddReadFIFOPacket(uint32_t quadwords);
  // Ends a field with the registers and the field's vsync. `last` marks a field after the
  // requested ones; true when the dump is complete (or failed) and the writer can be closed.
  bool AddVsyncPacket(uint8_t field, bool last, const GSPrivilegedRegs* regs);

  // Finishes the container and closes the file; true when everything reached the file. Later
  // calls answer the same. The destructor closes a writer that was not closed.
  bool Close();
  bool HasFailed() const { return m_failed; }
  const std::string& GetFileName() const { return m_file_name; }

protected:
  explicit GSDumpBase(std::string file_name);

  // Writes bytes to the file; a short write fails the dump. Nothing once the dump has failed.
  void WriteToFile(const void* data, size_t size);
  void MarkFailed() { m_failed = true; }
  bool CanWrite() const { return m_file != nullptr && !m_failed; }
  // The container's own end, run once by Close before the file is closed.
  virtual void FinishContainer() {}

private:
  std::FILE* m_file = nullptr;
  std::string m_file_name;
  uint32_t m_fields_written = 0;
  int32_t m_extra_fields = 2;
  bool m_failed = false;
  bool m_closed = false;
};
