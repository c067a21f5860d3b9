#include "vemux/DEV9/Flash.h"

#include "common/FileSystem.h"
#include "common/Logger.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr const char* kFlashFile = "flash.dat";
constexpr uint32_t kDataBytes = 512;

constexpr uint32_t kRegData = 0x10004800;
constexpr uint32_t kRegCommand = 0x10004804;
constexpr uint32_t kRegAddress = 0x10004808;
constexpr uint32_t kRegControl = 0x1000480C;
constexpr uint32_t kRegId = 0x10004814;

constexpr uint32_t kCtrlReady = 0x0001;
constexpr uint32_t kCtrlWriteEnable = 0x0080;
constexpr uint32_t kCtrlReadEnable = 0x0800;
constexpr uint32_t kCtrlNoSpare = 0x1000;

constexpr uint32_t kCmdRead1 = 0x00;
constexpr uint32_t kCmdRead2 = 0x01;
constexpr uint32_t kCmdProgramPage = 0x10;
constexpr uint32_t kCmdRead3 = 0x50;
constexpr uint32_t kCmdEraseBlock = 0x60;
constexpr uint32_t kCmdGetStatus = 0x70;
constexpr uint32_t kCmdWriteData = 0x80;
constexpr uint32_t kCmdReadId = 0x90;
constexpr uint32_t kCmdEraseConfirm = 0xD0;
constexpr uint32_t kCmdReset = 0xFF;

constexpr uint32_t kDeviceCode = 0xE6;

// Made by the first FlashInit, so that a process that never starts DEV9 does not hold it.
std::vector<uint8_t> s_image;
uint8_t s_page[kFlashPageSize];
uint32_t s_counter;
uint32_t s_address;
uint32_t s_addrByte;
uint32_t s_cmd = 0xFFFFFFFF;
uint32_t s_ctrl;
bool s_idValid;

const char* CommandName(uint32_t command)
{
  switch (command)
  {
    case kCmdRead1: return "READ1";
    case kCmdRead2: return "READ2";
    case kCmdProgramPage: return "PROGRAMPAGE";
    case kCmdRead3: return "READ3";
    case kCmdEraseBlock: return "ERASEBLOCK";
    case kCmdGetStatus: return "GETSTATUS";
    case kCmdWriteData: return "WRITEDATA";
    case kCmdReadId: return "READID";
    case kCmdEraseConfirm: return "ERASECONFIRM";
    case kCmdReset: return "RESET";
    default: return "unknown";
  }
}

// Per data byte: column parities in bits 0-2 and 4-6, the parity of the whole byte in bit 7.
constexpr std::array<uint8_t, 256> MakeEccTable()
{
  std::array<uint8_t, 256> table{};
  for (uint32_t b = 0; b < 256; b++)
  {
    auto parity = [b](uint32_t mask) {
      uint32_t x = b & mask;
      uint32_t n = 0;
      for (; x; x &= x - 1)
        n++;
      return static_cast<uint8_t>(n & 1);
    };
    table[b] = static_cast<uint8_t>(parity(0x55) | parity(0x33) << 1 | parity(0x0F) << 2 | parity(0xAA) << 4 |
                                    parity(0xCC) << 5 | parity(0xF0) << 6 | parity(0xFF) << 7);
  }
  return table;
}
constexpr std::array<uint8_t, 256> kEccTable = MakeEccTable();

// Address cycles can set bits above the device's 23; they select no further page.
uint8_t* PageInImage()
{
  if (s_image.empty())
    FlashInit();
  return s_image.data() + static_cast<size_t>((s_address & 0x7FFFFF) >> 9) * kFlashPageSize;
}

void LoadPage()
{
  s_ctrl &= ~kCtrlReady;
  std::memcpy(s_page, PageInImage(), kDataBytes);
  FlashCalculateECC(s_page);
  s_ctrl |= kCtrlReady;
}

void ProgramPage()
{
  s_ctrl &= ~kCtrlReady;
  FlashCalculateECC(s_page);
  std::memcpy(PageInImage(), s_page, kFlashPageSize);
  s_ctrl |= kCtrlReady;
}

void NextPage()
{
  s_address = (s_address + kDataBytes) & 0x7FFFFF;
  LoadPage();
}

void ReadImageFile()
{
  s_image.resize(static_cast<size_t>(kFlashPages) * kFlashPageSize);
  std::FILE* file = FileSystem::OpenStdioFile(kFlashFile, "rb", nullptr);
  if (!file)
  {
    std::memset(s_image.data(), 0xFF, s_image.size());
    return;
  }
  if (std::fread(s_image.data(), 1, s_image.size(), file) != s_image.size())
    LogError("DEV9: Reading error.");
  std::fclose(file);
}

void WriteCommand(uint32_t command, int width)
{
  const int bits = width * 8;
  if (!(s_ctrl & kCtrlReady) && command != kCmdGetStatus && command != kCmdReset)
  {
    LogError("DEV9: *FLASH CMD %dbit write %s ILLEGAL in busy mode - IGNORED", bits, CommandName(command));
    return;
  }
  if (s_cmd == kCmdWriteData && command != kCmdProgramPage && command != kCmdReset)
  {
    LogError("DEV9: *FLASH CMD %dbit write %s ILLEGAL after WRITEDATA cmd - IGNORED", bits, CommandName(command));
    s_ctrl &= ~kCtrlReady;
    return;
  }
  LogVerbose("DEV9: *FLASH CMD %dbit write %s", bits, CommandName(command));
  switch (command)
  {
    case kCmdRead1:
    case kCmdRead2:
    case kCmdRead3:
    {
      const uint32_t start = command == kCmdRead1 ? 0 : command == kCmdRead2 ? 256 : 512;
      s_counter = start;
      if (s_cmd != kCmdGetStatus)
        s_address = start;
      s_addrByte = 0;
      break;
    }
    case kCmdEraseBlock:
      s_counter = 0;
      std::memset(s_page, 0xFF, kDataBytes);
      s_address = 0;
      s_addrByte = 1;
      break;
    case kCmdGetStatus:
      break;
    case kCmdWriteData:
    case kCmdReadId:
      s_counter = 0;
      s_address = 0;
      s_addrByte = 0;
      break;
    case kCmdProgramPage:
    case kCmdEraseConfirm:
      ProgramPage();
      break;
    case kCmdReset:
      FlashInit();
      break;
    default:
      s_ctrl &= ~kCtrlReady;
      return;
  }
  s_cmd = command;
}

void WriteAddress(uint32_t value, int width)
{
  LogVerbose("DEV9: *FLASH ADDR %dbit write 0x%08lX", width * 8, static_cast<unsigned long>(value));
  const uint32_t shift = s_addrByte == 0 ? 0 : 8 * s_addrByte + 1;
  if (shift < 32)
    s_address |= (value & 0xFF) << shift;
  s_addrByte++;
  LogVerbose("DEV9: *FLASH ADDR = 0x%08lX (addrbyte=%d)", static_cast<unsigned long>(s_address),
             static_cast<int>(s_addrByte));
  if (value & 0x100)
    return;
  if (s_cmd == kCmdRead1 || s_cmd == kCmdRead2 || s_cmd == kCmdRead3)
    LoadPage();
  s_addrByte = 0;
  LogVerbose("DEV9: *FLASH ADDR = 0x%08lX (%d:%d:%d) (addrbyte=%d) FINAL", static_cast<unsigned long>(s_address),
             static_cast<int>(s_address & 0x1FF), static_cast<int>((s_address >> 9) & 0xF),
             static_cast<int>((s_address >> 13) & 0x3FF), static_cast<int>(s_addrByte));
}

uint32_t ReadData(int width)
{
  uint32_t value = 0;
  for (int i = 0; i < width; i++)
  {
    const uint32_t position = s_counter + static_cast<uint32_t>(i);
    const uint8_t byte = position < kFlashPageSize ? s_page[position] : 0xFF;
    value |= static_cast<uint32_t>(byte) << (8 * i);
  }
  s_counter += static_cast<uint32_t>(width);
  LogVerbose("DEV9: *FLASH DATA %dbit read 0x%08lX %s", width * 8, static_cast<unsigned long>(value),
             (s_ctrl & kCtrlReadEnable) ? "READ_ENABLE" : "READ_DISABLE");
  if (s_cmd == kCmdRead3)
  {
    if (s_counter >= kFlashPageSize)
    {
      s_counter = kDataBytes;
      NextPage();
    }
  }
  else if (s_ctrl & kCtrlNoSpare)
  {
    if (s_counter >= kDataBytes)
    {
      s_counter &= 0x1FF;
      NextPage();
    }
  }
  else if (s_counter >= kFlashPageSize)
  {
    s_counter %= kFlashPageSize;
    NextPage();
  }
  return value;
}

void WriteData(uint32_t value, int width)
{
  LogVerbose("DEV9: *FLASH DATA %dbit write 0x%08lX %s", width * 8, static_cast<unsigned long>(value),
             (s_ctrl & kCtrlWriteEnable) ? "WRITE_ENABLE" : "WRITE_DISABLE");
  for (int i = 0; i < width; i++)
  {
    const uint32_t position = s_counter + static_cast<uint32_t>(i);
    if (position < kFlashPageSize)
      s_page[position] = static_cast<uint8_t>(value >> (8 * i));
  }
  s_counter = (s_counter + static_cast<uint32_t>(width)) % kFlashPageSize;
}

} // namespace

void FlashInit()
{
  s_idValid = true;
  s_counter = 0;
  s_addrByte = 0;
  s_address = 0;
  std::memset(s_page, 0xFF, kDataBytes);
  FlashCalculateECC(s_page);
  s_ctrl = kCtrlReady;
  ReadImageFile();
}

void FlashCalculateECC(uint8_t* page)
{
  uint8_t* spare = page + kDataBytes;
  std::memset(spare, 0, kFlashPageSize - kDataBytes);
  for (uint32_t quarter = 0; quarter < 4; quarter++)
  {
    const uint8_t* data = page + quarter * 128;
    uint8_t cp = 0;
    uint8_t lp0 = 0;
    uint8_t lp1 = 0;
    for (uint8_t i = 0; i < 128; i++)
    {
      const uint8_t entry = kEccTable[data[i]];
      cp ^= entry;
      if (entry & 0x80)
      {
        lp0 ^= static_cast<uint8_t>(~i);
        lp1 ^= i;
      }
    }
    spare[quarter * 3 + 0] = static_cast<uint8_t>(~cp & 0x77);
    spare[quarter * 3 + 1] = static_cast<uint8_t>(~lp0 & 0x7F);
    spare[quarter * 3 + 2] = static_cast<uint8_t>(~lp1 & 0x7F);
  }
}

uint32_t FlashRead(uint32_t address, int width)
{
  const int bits = width * 8;
  switch (address)
  {
    case kRegData:
      return ReadData(width);
    case kRegCommand:
      LogVerbose("DEV9: *FLASH CMD %dbit read %s DENIED", bits, CommandName(s_cmd));
      return s_cmd;
    case kRegAddress:
      LogVerbose("DEV9: *FLASH ADDR %dbit read DENIED", bits);
      return 0;
    case kRegControl:
      LogVerbose("DEV9: *FLASH CTRL %dbit read 0x%08lX", bits, static_cast<unsigned long>(s_ctrl));
      return s_ctrl;
    case kRegId:
      if (s_cmd == kCmdGetStatus)
      {
        const uint32_t status = ((s_ctrl | 2) << 6) & 0xFF;
        LogVerbose("DEV9: *FLASH STATUS %dbit read 0x%08lX", bits, static_cast<unsigned long>(status));
        return status;
      }
      if (s_cmd == kCmdReadId)
      {
        const uint32_t id = s_idValid ? kDeviceCode : 0;
        LogVerbose("DEV9: *FLASH ID %dbit read 0x%08lX", bits, static_cast<unsigned long>(id));
        return id;
      }
      return 0;
    default:
      LogError("DEV9: *FLASH Unknown %dbit read at address %lx", bits, static_cast<unsigned long>(address));
      return 0;
  }
}

void FlashWrite(uint32_t address, uint32_t value, int width)
{
  const int bits = width * 8;
  switch (address)
  {
    case kRegData:
      WriteData(value, width);
      break;
    case kRegCommand:
      WriteCommand(value, width);
      break;
    case kRegAddress:
      WriteAddress(value, width);
      break;
    case kRegControl:
      LogVerbose("DEV9: *FLASH CTRL %dbit write 0x%08lX", bits, static_cast<unsigned long>(value));
      s_ctrl = (value & ~kCtrlReady) | (s_ctrl & kCtrlReady);
      break;
    case kRegId:
      LogVerbose("DEV9: *FLASH ID %dbit write 0x%08lX DENIED :P", bits, static_cast<unsigned long>(value));
      break;
    default:
      LogError("DEV9: *FLASH Unkwnown %dbit write at address 0x%08lX= 0x%08lX IGNORED", bits,
               static_cast<unsigned long>(address), static_cast<unsigned long>(value));
      break;
  }
}
