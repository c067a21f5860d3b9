#include "common/emitter/BinutilsOracle.h"

#include "common/emitter/CodeBuffer.h"
#include "common/emitter/CodePosition.h"
#include "gs/GSScratchDirectory.h"
#include "gs/Renderers/Common/ToolRun.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

std::vector<std::string> SplitLines(const std::string& text)
{
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

// Lower case without blanks, and without llvm-mc's comments.
std::string Normalised(const std::string& line)
{
  std::string out;
  for (char c : line.substr(0, line.find('#')))
  {
    if (!std::isspace(static_cast<unsigned char>(c)))
      out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

std::vector<uint8_t> ReadFile(const fs::path& path)
{
  const std::string bytes = GSScratchDirectory::Read(path.string());
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

std::vector<uint8_t> Assemble(const fs::path& dir, const std::vector<EncodingCase>& cases)
{
  {
    std::ofstream source(dir / "cases.s");
    source << ".intel_syntax noprefix\n";
    for (const EncodingCase& c : cases)
      source << c.text << '\n';
  }
  const std::string d = dir.string();
  const ToolResult as = RunTool("as --64 -o " + d + "/cases.o " + d + "/cases.s 2>&1");
  EXPECT_EQ(as.status, 0) << as.output;
  const ToolResult copy =
    RunTool("objcopy -O binary --only-section=.text " + d + "/cases.o " + d + "/cases.bin 2>&1");
  EXPECT_EQ(copy.status, 0) << copy.output;
  return ReadFile(dir / "cases.bin");
}

std::vector<std::string> Disassemble(const fs::path& dir, const std::vector<uint8_t>& bytes)
{
  {
    std::ofstream hex(dir / "emitted.hex");
    for (uint8_t b : bytes)
    {
      char text[8];
      std::snprintf(text, sizeof(text), "0x%02x ", b);
      hex << text;
    }
  }
  const ToolResult mc = RunTool("llvm-mc --disassemble -triple=x86_64 -output-asm-variant=1 " +
                                (dir / "emitted.hex").string() + " 2>&1");
  EXPECT_EQ(mc.status, 0) << mc.output;
  std::vector<std::string> lines;
  for (const std::string& line : SplitLines(mc.output))
  {
    const std::string n = Normalised(line);
    if (!n.empty() && n != ".text")
      lines.push_back(line);
  }
  return lines;
}

} // namespace

void ExpectEncodingsMatchBinutils(const std::vector<EncodingCase>& cases)
{
  CodeBuffer buffer(cases.size() * 48 + 4096);
  std::vector<size_t> ends;
  for (const EncodingCase& c : cases)
  {
    c.emit();
    ends.push_back(buffer.Size());
  }
  const std::vector<uint8_t> emitted = buffer.Bytes();

  GSScratchDirectory scratch;
  ASSERT_FALSE(scratch.Path().empty());
  const std::vector<uint8_t> assembled = Assemble(scratch.Path(), cases);

  // Case by case; after the first difference the offsets no longer line up.
  size_t start = 0;
  for (size_t i = 0; i < cases.size(); i++)
  {
    const std::vector<uint8_t> ours(emitted.begin() + start, emitted.begin() + ends[i]);
    const size_t end = std::min(ends[i], assembled.size());
    const std::vector<uint8_t> theirs(assembled.begin() + std::min(start, end), assembled.begin() + end);
    if (ours != theirs)
    {
      ADD_FAILURE() << cases[i].text << "\n  emitted:   " << HexBytes(ours) << "\n  assembled: " << HexBytes(theirs);
      return;
    }
    start = ends[i];
  }
  EXPECT_EQ(emitted.size(), assembled.size());

  const std::vector<std::string> decoded = Disassemble(scratch.Path(), emitted);
  size_t line = 0;
  int mismatches = 0;
  for (const EncodingCase& c : cases)
  {
    for (const std::string& expected : SplitLines(c.decoded.empty() ? c.text : c.decoded))
    {
      const std::string got = line < decoded.size() ? decoded[line] : "(nothing)";
      if (Normalised(got) != Normalised(expected) && mismatches++ < 5)
        ADD_FAILURE() << "llvm-mc decodes \"" << expected << "\" as \"" << got << "\"";
      line++;
    }
  }
  EXPECT_EQ(line, decoded.size()) << "llvm-mc decoded a different number of instructions";
}

void ExpectBinutilsRefuses(const std::vector<std::string>& texts)
{
  GSScratchDirectory scratch;
  ASSERT_FALSE(scratch.Path().empty());
  const std::string d = scratch.Path().string();
  {
    std::ofstream source(scratch.Path() / "refused.s");
    source << ".intel_syntax noprefix\n";
    for (const std::string& text : texts)
      source << text << '\n';
  }
  const ToolResult as = RunTool("as --64 -o " + d + "/refused.o " + d + "/refused.s 2>&1");
  EXPECT_NE(as.status, 0);
  for (size_t i = 0; i < texts.size(); i++)
  {
    // The texts start on the second line.
    const std::string line = "refused.s:" + std::to_string(i + 2) + ": Error:";
    EXPECT_NE(as.output.find(line), std::string::npos) << "GNU as accepts " << texts[i] << "\n" << as.output;
  }
}
