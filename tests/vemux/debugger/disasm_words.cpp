// Prints the disassembly of little-endian instruction words read from a file.
//   disasm_words [--family ee|ee-simplified|iop|vu0|vu1] [--address A] [--registers FILE] <file>
// ee and iop: one line per word, the address and the word in eight hexadecimal digits, then the
// text (the IOP's own line begins with the address and the word again), separated by tabs.
// vu0 and vu1: one line per micro-instruction pair (the lower word at the address, the upper at
// address + 4): the address, the upper and the lower word, the upper and the lower text. VU1 is
// printed as under its interpreter, with values.
// --registers loads values into both VU register files before printing, one register a line:
// "vfNN x y z w", "ACC x y z w", "I f", "Q f", or a VI name of the debugger ("vi02", "Status",
// ...) and an integer; '#' starts a comment line.
#include "common/FileContents.h"
#include "vemux/VU/VuMicro.h"
#include "vemux/VU/VuRegisters.h"
#include "vemux/debugger/EeDisassembler.h"
#include "vemux/debugger/IopDisassembler.h"
#include "vemux/debugger/Vu0Disassembler.h"
#include "vemux/debugger/Vu1Disassembler.h"

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

int Usage()
{
  std::fprintf(stderr,
               "usage: disasm_words [--family ee|ee-simplified|iop|vu0|vu1] [--address A] [--registers FILE] <file>\n");
  return 2;
}

bool ReadFloats(std::istringstream& in, VuVector& v, int count)
{
  for (int lane = 0; lane < count; ++lane)
  {
    float value = 0;
    if (!(in >> value))
      return false;
    v.lane[lane] = std::bit_cast<uint32_t>(value);
  }
  return true;
}

// One register line into both register files; false when it names no register or lacks values.
bool LoadRegister(const std::string& line)
{
  std::istringstream in(line);
  std::string name;
  in >> name;
  VuVector value{};
  bool found = false;
  VuVector* target[2] = {};
  if (name == "ACC")
  {
    found = ReadFloats(in, value, 4);
    target[0] = &vu0Regs.ACC;
    target[1] = &vu1Regs.ACC;
  }
  for (uint32_t r = 0; r < 32 && !target[0]; ++r)
  {
    if (name == vuVfNames[r])
    {
      found = ReadFloats(in, value, 4);
      target[0] = &vu0Regs.VF[r];
      target[1] = &vu1Regs.VF[r];
    }
    else if (name == vuViNames[r])
    {
      if (name == "I" || name == "Q")
      {
        found = ReadFloats(in, value, 1);
      }
      else
      {
        std::string text;
        char* end = nullptr;
        found = static_cast<bool>(in >> text);
        const unsigned long bits = found ? std::strtoul(text.c_str(), &end, 0) : 0;
        found = found && !*end && bits <= 0xFFFFFFFFul;
        value.lane[0] = static_cast<uint32_t>(bits);
      }
      target[0] = &vu0Regs.VI[r];
      target[1] = &vu1Regs.VI[r];
    }
  }
  if (!found)
    return false;
  *target[0] = value;
  *target[1] = value;
  return true;
}

bool LoadRegisters(const char* path)
{
  std::ifstream file(path);
  if (!file)
  {
    std::fprintf(stderr, "disasm_words: cannot read %s\n", path);
    return false;
  }
  int number = 0;
  for (std::string line; std::getline(file, line);)
  {
    ++number;
    if (line.empty() || line[0] == '#')
      continue;
    if (!LoadRegister(line))
    {
      std::fprintf(stderr, "disasm_words: %s:%d: no register value in \"%s\"\n", path, number, line.c_str());
      return false;
    }
  }
  return true;
}

uint32_t WordAt(const std::vector<unsigned char>& bytes, size_t at)
{
  return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (static_cast<uint32_t>(bytes[at + 3]) << 24);
}

} // namespace

int main(int argc, char** argv)
{
  std::string family = "ee";
  uint32_t address = 0;
  const char* path = nullptr;
  const char* registers = nullptr;
  for (int i = 1; i < argc; ++i)
  {
    if (!std::strcmp(argv[i], "--family") && i + 1 < argc)
    {
      family = argv[++i];
      if (family != "ee" && family != "ee-simplified" && family != "iop" && family != "vu0" && family != "vu1")
      {
        std::fprintf(stderr, "disasm_words: unknown family \"%s\"\n", family.c_str());
        return 2;
      }
    }
    else if (!std::strcmp(argv[i], "--address") && i + 1 < argc)
    {
      char* end = nullptr;
      const unsigned long value = std::strtoul(argv[++i], &end, 0);
      if (*end || value > 0xFFFFFFFFul)
        return Usage();
      address = static_cast<uint32_t>(value);
    }
    else if (!std::strcmp(argv[i], "--registers") && i + 1 < argc)
    {
      registers = argv[++i];
    }
    else if (argv[i][0] != '-' && !path)
    {
      path = argv[i];
    }
    else
    {
      return Usage();
    }
  }
  if (!path)
    return Usage();
  if (registers && !LoadRegisters(registers))
    return 1;
  if (!std::ifstream(path, std::ios::binary))
  {
    std::fprintf(stderr, "disasm_words: cannot read %s\n", path);
    return 1;
  }
  const std::vector<uint8_t> bytes = ReadFileBytes(path);
  const bool vu = family == "vu0" || family == "vu1";
  const size_t step = vu ? 8 : 4;
  activeVu1Cpu = &vu1Interpreter;
  std::string text;
  for (size_t at = 0; at + step <= bytes.size(); at += step, address += static_cast<uint32_t>(step))
  {
    const uint32_t word = WordAt(bytes, at);
    if (vu)
    {
      const uint32_t upper = WordAt(bytes, at + 4);
      // Copy the upper line before the lower one overwrites the buffer.
      text = family == "vu0" ? vu0DisasmUpperTable[upper & 0x3F](upper, address + 4) : DisassembleVu1Upper(upper, address + 4);
      const char* lower = family == "vu0" ? vu0DisasmLowerTable[word >> 25](word, address) : DisassembleVu1Lower(word, address);
      std::printf("%08x\t%08x\t%08x\t%s\t%s\n", address, upper, word, text.c_str(), lower);
      continue;
    }
    if (family == "iop")
    {
      text = DisassembleIopInstruction(word, address);
    }
    else
    {
      text.clear();
      DisassembleEeInstruction(text, word, address, family == "ee-simplified");
    }
    std::printf("%08x\t%08x\t%s\n", address, word, text.c_str());
  }
  if (bytes.size() % step)
    std::fprintf(stderr, "disasm_words: the last %zu bytes are no whole %s\n", bytes.size() % step,
                 vu ? "instruction pair" : "word");
  return 0;
}
