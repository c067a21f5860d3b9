#include "vemux/VM/EeloadHooks.h"

#include "vemux/VM/CdvdIdentity.h"
#include "vemux/VM/VMLifecycle.h"

#include "common/Logger.h"
#include "common/Path.h"
#include "vemux/Config/Config.h"
#include "vemux/EE/EeMemory.h"
#include "vemux/EE/EeRegisters.h"
#include "vemux/EE/Vtlb.h"
#include "vemux/EE/VtlbAccess.h"

#include <cstring>
#include <string>

uint64_t launchArgTable[16];

namespace {

constexpr int kMaxArguments = 16;
constexpr uint32_t kOsdsysSearchStart = 0x82000;
constexpr uint32_t kOsdsysSearchEnd = 0xA2000;
constexpr char kOsdsys[] = "rom0:OSDSYS";
constexpr int kA0 = 4;
constexpr int kA1 = 5;

char* GuestString(uint32_t address)
{
  return static_cast<char*>(vtlbPhysicalToHost(address & 0x1FFFFFFF));
}

// The guest string, or empty where the address holds no memory.
std::string ReadGuestString(uint32_t address)
{
  const char* text = GuestString(address);
  return text ? std::string(text) : std::string();
}

// Writes the text with its terminator at `address`.
void WriteGuestString(uint32_t address, const std::string& text)
{
  if (char* host = GuestString(address))
    std::memcpy(host, text.c_str(), text.size() + 1);
}

} // namespace

int ParseArgumentString(uint32_t address)
{
  if (address == 0)
    return 0;
  char* text = GuestString(address);
  if (!text)
    return 0;
  const size_t length = std::strlen(text);
  int count = 0;
  bool previous_space = true;
  for (size_t i = 0; i < length; ++i)
  {
    if (text[i] == ' ')
    {
      text[i] = '\0';
      previous_space = true;
      continue;
    }
    if (previous_space)
    {
      if (count == kMaxArguments)
      {
        LogInfo("ParseArgumentString: Discarded additional arguments beyond the maximum of %d.", kMaxArguments);
        break;
      }
      launchArgTable[count++] = address + static_cast<uint32_t>(i);
    }
    previous_space = false;
  }
  return count;
}

void eeloadHookMain()
{
  const std::string& arguments = g_emulator_config.CurrentGameArgs;
  const uint32_t argc = eeCpuRegs.gpr[kA0].u32[0];
  const uint32_t argv = eeCpuRegs.gpr[kA1].u32[0];
  std::string name;
  if (argc >= 2)
    name = ReadGuestString(vtlbRead32(argv + 4));

  if (!arguments.empty() && name == "rom0:PS2LOGO")
  {
    LogInfo("eeloadHook: Supplying launch argument(s) '%s' to module '%s'...", arguments.c_str(), name.c_str());
    // The loader's strings lie one after another: joining them with spaces and appending the
    // launch arguments makes one string to split again.
    uint32_t end = 0;
    for (uint32_t i = 0; i < argc; ++i)
    {
      const uint32_t address = vtlbRead32(argv + i * 4);
      end = address + static_cast<uint32_t>(ReadGuestString(address).size());
      if (char* host = GuestString(end))
        *host = ' ';
    }
    WriteGuestString(end + 1, arguments);
    const int count = ParseArgumentString(vtlbRead32(argv));
    for (int i = 0; i < count; ++i)
      vtlbWrite32(argv + static_cast<uint32_t>(i) * 4, static_cast<uint32_t>(launchArgTable[i]));
    eeCpuRegs.gpr[kA0].u64[0] = static_cast<uint64_t>(count);
  }

  if (VMManager::Internal::InFastBootPhase() && name.empty())
  {
    const std::string& host_elf = VMManager::Internal::HostElfBootPath();
    if (!host_elf.empty())
    {
      name = "host:" + std::string(Path::FileNamePart(host_elf));
    }
    else
    {
      std::string elf;
      uint8_t kind = 0;
      cdvdIdentifyDisc(nullptr, &elf, nullptr, nullptr, &kind);
      if (kind == 2)
        name = elf;
      else
        Logger::FormatAndWrite(3, 16, "Not allowing fast boot for non-PS2 ELF {}", elf);
    }

    if (!name.empty())
    {
      for (osdsysArgAddress = kOsdsysSearchStart; osdsysArgAddress < kOsdsysSearchEnd; osdsysArgAddress += 8)
      {
        if (ReadGuestString(osdsysArgAddress) == kOsdsys)
        {
          WriteGuestString(osdsysArgAddress, name);
          break;
        }
      }
    }
    else
    {
      VMManager::Internal::EndFastBoot();
      osdConfigParamSettled = true;
      osdConfigParam2Settled = true;
    }
  }

  VMManager::Internal::OnElfLoading(name);

  if (eeUsesExtendedRam())
  {
    vtlbMapVirtual(0x02000000, 0x02000000, 0x06000000);
    vtlbMapVirtual(0x22000000, 0x02000000, 0x06000000);
    vtlbMapVirtual(0x32000000, 0x02000000, 0x06000000);
  }
}

void eeloadHookExec()
{
  const std::string& arguments = g_emulator_config.CurrentGameArgs;
  if (arguments.empty())
    return;
  if (osdsysArgAddress == 0)
  {
    LogInfo("eeloadHook2: Called before \"rom0:OSDSYS\" was found by eeloadHook()!");
    return;
  }
  const std::string program = ReadGuestString(osdsysArgAddress);
  LogInfo("eeloadHook2: Supplying launch argument(s) '%s' to ELF '%s'.", arguments.c_str(), program.c_str());
  const uint32_t end = osdsysArgAddress + static_cast<uint32_t>(program.size());
  if (char* host = GuestString(end))
    *host = ' ';
  WriteGuestString(end + 1, arguments);
  const int count = ParseArgumentString(osdsysArgAddress);
  const uint32_t argv = osdsysArgAddress - static_cast<uint32_t>(count) * 4;
  for (int i = 0; i < count; ++i)
    vtlbWrite32(argv + static_cast<uint32_t>(i) * 4, static_cast<uint32_t>(launchArgTable[i]));
  eeCpuRegs.gpr[kA0].u64[0] = static_cast<uint64_t>(count);
  eeCpuRegs.gpr[kA1].u64[0] = argv;
}
