#pragma once

#include "vemux/GS/GSFreezeData.h"

#include <cstdint>
#include <type_traits>
#include <vector>

class Error;

// The version of the save-state format this build writes and reads.
inline constexpr uint32_t SaveStateVersion = 0x9A590000;

// A flat byte stream with named 32-byte section tags. Every subsystem's freeze is one symmetric
// function over it: it starts with CheckSectionTag, transfers its fields in a fixed order and
// returns the negated error flag. Once the error flag is set nothing clears it, so the first
// failure ends the whole chain at the next tag check. One stream serves one save or one load, on
// one thread, over a vector the caller owns.
class SaveStateBase
{
public:
  virtual ~SaveStateBase();
  SaveStateBase(const SaveStateBase&) = delete;
  SaveStateBase& operator=(const SaveStateBase&) = delete;

  // Saving appends (growing the vector); loading copies out, and zero-fills the buffer and sets
  // the error flag when the data ends early or a failure came before.
  virtual void TransferBytes(void* buffer, int32_t length) = 0;
  virtual bool IsWriting() const = 0;
  bool IsLoading() const { return !IsWriting(); }

  // One value in its in-memory layout.
  template <typename T>
  void Transfer(T& value)
  {
    static_assert(std::is_trivially_copyable_v<T>);
    TransferBytes(&value, static_cast<int32_t>(sizeof(T)));
  }

  // Makes `size` bytes at the current position available for a producer that writes (or a
  // consumer that reads) straight into the data through BlockPointer; the position does not
  // move. Loading sets the error flag when the data is shorter. Nothing happens in error.
  void PrepBlock(uint32_t size);
  uint8_t* BlockPointer() { return m_data->data() + m_position; }
  // After PrepBlock: moves past the block. Nothing happens in error.
  void CommitBlock(uint32_t size);

  // Transfers the tag as 32 bytes (the name, then zero bytes; at most 31 characters kept).
  // Loading compares it and sets the error flag on a mismatch. False at once in error.
  bool CheckSectionTag(const char* tag);
  // Loading: whether the tag comes next, the position left where it is, so that a freeze can tell
  // a state written before its fields existed. False when writing or in error.
  bool SectionTagIsNext(const char* tag) const;

  // The "BIOS" section: the loaded BIOS's checksum and description. A different BIOS only warns.
  bool FreezeBios();
  // The internal-structures block: the running program, the processor registers and cycle
  // counters, then every subsystem's section in the fixed order. `error` goes to the one freeze
  // that reports through it (the memory size).
  bool FreezeInternals(Error* error);

  bool HasError() const { return m_error; }
  // A freeze that refuses what it read (a count or length beyond its bounds) fails the stream.
  void MarkError() { m_error = true; }
  uint32_t Version() const { return m_version; }
  int32_t Position() const { return m_position; }
  const std::vector<uint8_t>& Data() const { return *m_data; }

protected:
  SaveStateBase(std::vector<uint8_t>& data, uint32_t version);

  // Bytes from the position to the end of the data.
  uint64_t BytesLeft() const { return m_data->size() - static_cast<uint64_t>(m_position); }

  std::vector<uint8_t>* m_data;
  uint32_t m_version;
  int32_t m_position = 0;
  bool m_error = false;

private:
  bool FreezeStateWrapperBlock();
};

class memSavingState final : public SaveStateBase
{
public:
  explicit memSavingState(std::vector<uint8_t>& data, uint32_t version = SaveStateVersion);
  void TransferBytes(void* buffer, int32_t length) override;
  bool IsWriting() const override { return true; }
};

class memLoadingState final : public SaveStateBase
{
public:
  explicit memLoadingState(std::vector<uint8_t>& data, uint32_t version = SaveStateVersion);
  void TransferBytes(void* buffer, int32_t length) override;
  bool IsWriting() const override { return false; }
};

// The callback form of a freeze that the GS and the sound unit use: a FreezeAction and a block
// (the GS's own record); 0 is success. QuerySize fills the block's size.
enum class FreezeAction : int32_t
{
  Load = 0,
  Save = 1,
  QuerySize = 2,
};

using FreezeBlock = GSFreezeData;
