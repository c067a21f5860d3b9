// Prints the disassembly of little-endian instruction words read from a file, one line per word:
// the address and the word in eight hexadecimal digits, then the text, separated by tabs.
//   disasm_words [--family ee|ee-simplified|iop] [--address A] <file>
// The IOP family prints its own line, which begins with the address and the word again.
#include "vemux/debugger/EeDisassembler.h"
#include "vemux/debugger/IopDisassembler.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

int Usage()
{
  std::fprintf(stderr, "usage: disasm_words [--family ee|ee-simplified|iop] [--address A] <file>\n");
  return 2;
}

} // namespace

int main(int argc, char** argv)
{
  std::string family = "ee";
  uint32_t address = 0;
  const char* path = nullptr;
  for (int i = 1; i < argc; ++i)
  {
    if (!std::strcmp(argv[i], "--family") && i + 1 < argc)
    {
      family = argv[++i];
      if (family != "ee" && family != "ee-simplified" && family != "iop")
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
  std::ifstream file(path, std::ios::binary);
  if (!file)
  {
    std::fprintf(stderr, "disasm_words: cannot read %s\n", path);
    return 1;
  }
  const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  std::string text;
  for (size_t at = 0; at + 4 <= bytes.size(); at += 4, address += 4)
  {
    const uint32_t word =
      bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (static_cast<uint32_t>(bytes[at + 3]) << 24);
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
  if (bytes.size() % 4)
    std::fprintf(stderr, "disasm_words: the last %zu bytes are no whole word\n", bytes.size() % 4);
  return 0;
}
