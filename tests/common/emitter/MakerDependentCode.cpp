#include "MakerDependentCode.h"

#include "gs/GSScratchDirectory.h"
#include "gs/Renderers/Common/ToolRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// The mnemonics as objdump prints them, after the tab that ends the instruction's bytes.
constexpr const char* kMnemonics =
  "\t(v?dpp[sd]|v?rcp[0-9a-z]*|v?rsqrt[0-9a-z]*|vf(n?m(add|sub)|maddsub|msubadd)[0-9a-z]*)( |$)";

} // namespace

void MakerDependentCode::Add(const uint8_t* begin, const uint8_t* end)
{
  m_code.insert(m_code.end(), begin, end);
}

std::vector<std::string> MakerDependentCode::Find() const
{
  const GSScratchDirectory scratch;
  const std::string code = scratch.File("code.bin"), listing = scratch.File("code.txt");
  {
    std::ofstream out(code, std::ios::binary);
    out.write(reinterpret_cast<const char*>(m_code.data()), static_cast<std::streamsize>(m_code.size()));
  }
  // The listing goes to a file and only the lines found come back: a decoded code area is long.
  const ToolResult dump = RunTool("objdump -D -b binary -m i386:x86-64 -M intel " + code + " > " + listing);
  EXPECT_EQ(dump.status, 0) << "objdump failed";
  EXPECT_GT(std::filesystem::file_size(listing), m_code.size()) << "objdump decoded too little";
  const ToolResult found = RunTool("grep -E '" + std::string(kMnemonics) + "' " + listing);
  EXPECT_TRUE(found.status == 0 || found.status == 1) << "grep failed";
  std::vector<std::string> lines;
  std::istringstream text(found.output);
  for (std::string line; std::getline(text, line);)
    lines.push_back(line);
  return lines;
}
