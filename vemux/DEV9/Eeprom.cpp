#include "vemux/DEV9/Eeprom.h"

#include "common/FileSystem.h"
#include "common/Logger.h"
#include "vemux/DEV9/Dev9State.h"

#include <cstring>

namespace {

constexpr const char* kEepromFile = "eeprom.dat";
constexpr size_t kEepromBytes = kEepromWords * 2;

// MAC 76:6D:61:63:30:31, its checksum 0x0207, and the bytes 0x10 at 18, 33 and 48.
uint16_t s_builtInImage[kEepromWords] = {
  0x6D76, 0x6361, 0x3130, 0x0207, 0, 0, 0, 0, 0, 0x0010, 0, 0, 0, 0, 0, 0, // words 0-15
  0x1000, 0, 0, 0, 0, 0, 0, 0, 0x0010,                                     // words 16-24
};
uint16_t s_paddedCopy[kEepromWords];
FileSystem::WritableMappedView s_mapping{nullptr, 0};

} // namespace

void EepromOpenImage()
{
  FileSystem::UnmapWritableFileView(s_mapping);
  s_mapping = FileSystem::MapFileReadWrite(kEepromFile);
  if (!s_mapping.base)
  {
    dev9.eeprom = s_builtInImage;
    return;
  }
  if (s_mapping.size >= kEepromBytes)
  {
    dev9.eeprom = static_cast<uint16_t*>(s_mapping.base);
    return;
  }
  // Words past the end of a short file would lie outside the mapping.
  LogError("DEV9: %s holds only %u bytes; using a padded copy, the file stays unchanged", kEepromFile,
           static_cast<unsigned>(s_mapping.size));
  std::memset(s_paddedCopy, 0, sizeof(s_paddedCopy));
  std::memcpy(s_paddedCopy, s_mapping.base, static_cast<size_t>(s_mapping.size));
  FileSystem::UnmapWritableFileView(s_mapping);
  s_mapping = {nullptr, 0};
  dev9.eeprom = s_paddedCopy;
}

namespace {

constexpr uint8_t kDummyBit = 0xFF;
constexpr uint8_t kCommandWrite = 1;
constexpr uint8_t kCommandRead = 2;

bool Strobed(uint16_t value)
{
  return (value & 0xC0) == 0xC0;
}

uint16_t& AddressedWord()
{
  return dev9.eeprom[dev9.eepromAddress % kEepromWords];
}

void NextWord()
{
  dev9.eepromAddress = static_cast<uint8_t>((dev9.eepromAddress + 1) % kEepromWords);
  dev9.eepromBit = 0;
}

// One bit of the write command's data phase; the word is stored once all 16 have come in.
void TakeDataBit(bool bit)
{
  if (dev9.eepromBit == kDummyBit)
    dev9.eepromBit = 0;
  dev9.eepromWriteWord = static_cast<uint16_t>((dev9.eepromWriteWord << 1) | (bit ? 1 : 0));
  if (++dev9.eepromBit < 16)
    return;
  AddressedWord() = dev9.eepromWriteWord;
  dev9.eepromWriteWord = 0;
  NextWord();
}

} // namespace

void EepromPioDirWrite(uint16_t value)
{
  if (!Strobed(value))
    return;
  if ((value & 0x30) == 0x20)
    dev9.eepromState = 0;
  dev9.eepromDirection = static_cast<uint8_t>((value >> 4) & 3);
}

void EepromPioDataWrite(uint16_t value)
{
  if (!Strobed(value))
    return;
  const bool dataIn = (value & 0x20) != 0;
  const uint8_t state = dev9.eepromState;
  if (state == 0)
  {
    dev9.eepromState = 1;
    dev9.eepromCommand = 0;
  }
  else if (state == 1)
  {
    dev9.eepromCommand = static_cast<uint8_t>((dev9.eepromCommand & 1) | (dataIn ? 2 : 0));
    dev9.eepromState = 2;
    dev9.eepromBit = kDummyBit;
    dev9.eepromWriteWord = 0;
  }
  else if (state == 2)
  {
    dev9.eepromCommand = static_cast<uint8_t>((dev9.eepromCommand & 2) | (dataIn ? 1 : 0));
    dev9.eepromState = 3;
  }
  else if (state <= 8)
  {
    const uint8_t bit = static_cast<uint8_t>(1u << (8 - state));
    dev9.eepromAddress = static_cast<uint8_t>(dataIn ? dev9.eepromAddress | bit : dev9.eepromAddress & ~bit);
    dev9.eepromState = static_cast<uint8_t>(state + 1);
  }
  else if (state == 9)
  {
    if (dev9.eepromCommand == kCommandWrite)
      TakeDataBit(dataIn);
  }
  else
  {
    LogError("DEV9: Unknown EEPROM COMMAND");
  }
}

uint16_t EepromPioDataRead()
{
  if (dev9.eepromState != 9 || dev9.eepromCommand != kCommandRead)
    return 0;
  if (dev9.eepromBit == kDummyBit)
  {
    dev9.eepromBit = 0;
    return 0;
  }
  const uint16_t bit = static_cast<uint16_t>((AddressedWord() >> (15 - dev9.eepromBit)) & 1);
  if (++dev9.eepromBit == 16)
    NextWord();
  return static_cast<uint16_t>(bit << 4);
}
