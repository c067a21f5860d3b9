#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// A fresh directory under /tmp for each test, removed afterwards.
class FileSystemFixture : public testing::Test
{
protected:
  void SetUp() override
  {
    char dir[] = "/tmp/vemux-fs-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    m_root = dir;
  }
  void TearDown() override
  {
    std::error_code ec;
    std::filesystem::remove_all(m_root, ec);
  }

  std::string At(const std::string& relative) const { return m_root + "/" + relative; }

  void Write(const std::string& relative, const std::string& text) const
  {
    std::ofstream(At(relative), std::ios::binary) << text;
  }

  std::string Read(const std::string& relative) const
  {
    std::ifstream in(At(relative), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // The output of a shell command, run in the test directory.
  std::string Run(const std::string& command) const
  {
    std::string output;
    FILE* pipe = popen(("cd '" + m_root + "' && " + command).c_str(), "r");
    if (!pipe)
      return output;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0)
      output.append(buffer, got);
    pclose(pipe);
    return output;
  }

  std::string m_root;
};
