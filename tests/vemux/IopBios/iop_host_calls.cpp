// Serves a folder as the guest's "host:" device and runs guest I/O manager calls on it, read one
// per line from standard input, through import stubs of an "ioman" and an "iomanx" table in IOP
// memory, so each goes through the stub dispatcher with its registers set as a guest sets them.
// Prints one line per call: the call's v0, then for getstat and dread the record's fields.
//
// Usage: iop_host_calls <folder>      (a file named in the folder becomes the root's anchor)
// Calls (paths without spaces; "%20" stands for a space):
//   open PATH FLAGS | close H | lseek H OFFSET ORIGIN | remove PATH | mkdir PATH | rmdir PATH
//   read H COUNT OUT-FILE      the bytes read are written to OUT-FILE
//   write H IN-FILE [COUNT]    IN-FILE's bytes are placed in IOP memory and written (COUNT given:
//                              that count instead of the file's size)
//   getstat PATH | xgetstat PATH | dopen PATH | dread H | xdread H | dclose H
// A record prints as: mode size hisize then ctime atime mtime as sec:min:hour:day:month:year.
#include "IopBiosTestSupport.h"

#include "common/Error.h"
#include "common/FileContents.h"
#include "vemux/Config/Config.h"
#include "vemux/EE/EeMemory.h"
#include "vemux/IOP/IopMemory.h"
#include "vemux/IOP/IopRegisters.h"
#include "vemux/IopBios/IopHleHooks.h"
#include "vemux/IopBios/IopHostFiles.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kIomanTable = 0x1000;
constexpr uint32_t kIomanxTable = 0x2000;
constexpr uint32_t kPath = 0x4000;
constexpr uint32_t kBuffer = 0x20000;
constexpr uint32_t kReturn = 0x100;

// An import table with stubs for export indexes 4 to 16.
void PutTable(uint32_t table, const char* library)
{
  iopWriteMem32(table, 0x41E00000);
  PutGuestString(table + 12, library);
  for (uint32_t index = 4; index <= 16; index++)
  {
    const uint32_t stub = table + 20 + 8 * (index - 4);
    iopWriteMem32(stub, 0x08000000 | ((0x10000 >> 2) & 0x3FFFFFF));
    iopWriteMem32(stub + 4, 0x24000000 | index);
  }
}

// Calls export `index` through its stub: the J's delay slot is at stub + 4.
int32_t Call(uint32_t table, uint32_t index, uint32_t a0, uint32_t a1 = 0, uint32_t a2 = 0)
{
  iopCpuRegs.gpr[4] = a0;
  iopCpuRegs.gpr[5] = a1;
  iopCpuRegs.gpr[6] = a2;
  iopCpuRegs.gpr[29] = 0x1F0000;
  iopCpuRegs.gpr[31] = kReturn;
  iopCpuRegs.gpr[2] = 0xDEADBEEF;
  const uint32_t slot = table + 20 + 8 * (index - 4) + 4;
  if (iopHleRunStubHook(slot, iopReadMem32(slot)) == 0)
    return static_cast<int32_t>(0x80000000); // declined
  return static_cast<int32_t>(iopCpuRegs.gpr[2]);
}

std::string Unescape(std::string path)
{
  for (size_t at; (at = path.find("%20")) != std::string::npos;)
    path.replace(at, 3, " ");
  return path;
}

void PrintRecord(uint32_t address, std::ostream& out)
{
  out << " " << iopReadMem32(address) << " " << iopReadMem32(address + 8) << " " << iopReadMem32(address + 36);
  for (uint32_t t = 0; t < 3; t++)
  {
    const uint32_t at = address + 12 + 8 * t;
    out << " " << int(iopReadMem8(at + 1)) << ":" << int(iopReadMem8(at + 2)) << ":" << int(iopReadMem8(at + 3)) << ":"
        << int(iopReadMem8(at + 4)) << ":" << int(iopReadMem8(at + 5)) << ":" << int(iopReadMem8(at + 6));
  }
}

} // namespace

int main(int argc, char** argv)
{
  if (argc != 2)
  {
    std::cerr << "usage: iop_host_calls <folder>\n";
    return 2;
  }
  Error error;
  if (!iopReserveMemory(&error))
  {
    std::cerr << error.description << "\n";
    return 1;
  }
  eeSetExtendedRam(false);
  iopResetMemory();
  g_emulator_config.HostFs = true;
  iopHleSetHostRoot(std::string(argv[1]) + "/anchor");
  PutTable(kIomanTable, "ioman");
  PutTable(kIomanxTable, "iomanx");

  std::string line;
  while (std::getline(std::cin, line))
  {
    std::istringstream words(line);
    std::string call;
    words >> call;
    if (call.empty())
      continue;
    const bool extended = call[0] == 'x';
    const uint32_t table = extended ? kIomanxTable : kIomanTable;
    const std::string name = extended ? call.substr(1) : call;
    std::ostringstream out;
    if (name == "open" || name == "remove" || name == "mkdir" || name == "rmdir" || name == "getstat" ||
        name == "dopen")
    {
      std::string path;
      uint32_t flags = 0;
      words >> path >> flags;
      PutGuestString(kPath, Unescape(path));
      const uint32_t index = name == "open" ? 4 : name == "remove" ? 10 : name == "mkdir" ? 11 : name == "rmdir" ? 12
                           : name == "dopen" ? 13 : 16;
      out << Call(table, index, kPath, name == "getstat" ? kBuffer : flags, 0644);
      if (name == "getstat")
        PrintRecord(kBuffer, out);
    }
    else
    {
      int64_t handle = 0;
      words >> handle;
      const uint32_t h = static_cast<uint32_t>(handle);
      if (name == "close")
        out << Call(table, 5, h);
      else if (name == "dclose")
        out << Call(table, 14, h);
      else if (name == "lseek")
      {
        int64_t offset = 0;
        uint32_t origin = 0;
        words >> offset >> origin;
        out << Call(table, 8, h, static_cast<uint32_t>(offset), origin);
      }
      else if (name == "read")
      {
        uint64_t count = 0;
        std::string file;
        words >> count >> file;
        const int32_t got = Call(table, 6, h, kBuffer, static_cast<uint32_t>(count));
        out << got;
        std::ofstream dump(file, std::ios::binary);
        for (int32_t i = 0; i < got; i++)
          dump.put(static_cast<char>(iopReadMem8(kBuffer + static_cast<uint32_t>(i))));
      }
      else if (name == "write")
      {
        std::string file;
        words >> file;
        const std::vector<uint8_t> bytes = ReadFileBytes(file);
        for (size_t i = 0; i < bytes.size(); i++)
          iopWriteMem8(kBuffer + static_cast<uint32_t>(i), bytes[i]);
        uint64_t count = bytes.size();
        words >> count;
        out << Call(table, 7, h, kBuffer, static_cast<uint32_t>(count));
      }
      else if (name == "dread")
      {
        const int32_t got = Call(table, 15, h, kBuffer);
        out << got;
        if (got == 1)
        {
          PrintRecord(kBuffer, out);
          out << " " << iopReadString(kBuffer + (extended ? 64 : 40), 256);
        }
      }
      else
      {
        std::cerr << "unknown call: " << line << "\n";
        return 2;
      }
    }
    std::cout << out.str() << "\n";
  }
  iopHleCloseHostHandles();
  return 0;
}
