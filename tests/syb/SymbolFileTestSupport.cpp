#include "SymbolFileTestSupport.h"

#include "common/FileContents.h"
#include "syb/elf.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

std::vector<std::string> reported_warnings;

void CollectReport(const syb::Failure& failure, syb::ReportLevel level)
{
  if (level == syb::REPORT_LEVEL_WARNING)
    reported_warnings.push_back(failure.message);
}

std::string FixturePath(const std::string& name)
{
  return std::string(SYB_FIXTURES_DIR) + "/" + name;
}

} // namespace

std::vector<syb::u8> ReadFixture(const std::string& name)
{
  EXPECT_TRUE(std::filesystem::exists(FixturePath(name))) << "missing fixture " << name;
  return ReadFileBytes(FixturePath(name));
}

std::string FailureOf(const syb::OutcomeBase& outcome)
{
  return outcome.success() ? "" : outcome.failure().message;
}

std::vector<std::string> ReadFixtureLines(const std::string& name)
{
  std::ifstream in(FixturePath(name));
  EXPECT_TRUE(in) << "missing fixture " << name;
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

void Put16(std::vector<syb::u8>& bytes, size_t offset, syb::u16 value)
{
  std::memcpy(bytes.data() + offset, &value, sizeof(value));
}

void Put32(std::vector<syb::u8>& bytes, size_t offset, syb::u32 value)
{
  std::memcpy(bytes.data() + offset, &value, sizeof(value));
}

syb::u32 Get32(const std::vector<syb::u8>& bytes, size_t offset)
{
  syb::u32 value;
  std::memcpy(&value, bytes.data() + offset, sizeof(value));
  return value;
}

size_t SectionHeaderOffset(const std::vector<syb::u8>& elf, const std::string& name)
{
  syb::Outcome<syb::ElfImage> image = syb::parse_elf_file(elf);
  if (!image.success())
  {
    ADD_FAILURE() << image.failure().message;
    return 0;
  }
  for (size_t i = 0; i < image->sections.size(); i++)
  {
    if (image->sections[i].name == name)
      return image->file_header.e_shoff + 40 * i;
  }
  ADD_FAILURE() << "no section " << name;
  return 0;
}

syb::u32 EnvironmentNumber(const char* name, syb::u32 otherwise)
{
  const char* text = std::getenv(name);
  return text ? static_cast<syb::u32>(std::strtoul(text, nullptr, 10)) : otherwise;
}

std::string CaptureOutput(const std::function<void(FILE*)>& write)
{
  char* buffer = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&buffer, &size);
  write(out);
  std::fclose(out);
  std::string text(buffer, size);
  std::free(buffer);
  return text;
}

ReportCollector::ReportCollector()
{
  reported_warnings.clear();
  syb::set_error_callback(CollectReport);
}

ReportCollector::~ReportCollector()
{
  syb::set_error_callback(nullptr);
}

const std::vector<std::string>& ReportCollector::warnings() const
{
  return reported_warnings;
}
