#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <stdlib.h>

// A fresh directory under the system's temporary directory, removed with everything in it.
class GSScratchDirectory
{
public:
  GSScratchDirectory()
  {
    std::string pattern = (std::filesystem::temp_directory_path() / "vemux-gs-XXXXXX").string();
    if (mkdtemp(pattern.data()))
      m_path = pattern;
  }
  ~GSScratchDirectory()
  {
    std::error_code ignored;
    if (!m_path.empty())
      std::filesystem::remove_all(m_path, ignored);
  }
  GSScratchDirectory(const GSScratchDirectory&) = delete;
  GSScratchDirectory& operator=(const GSScratchDirectory&) = delete;

  std::string File(const std::string& name) const { return (m_path / name).string(); }
  const std::filesystem::path& Path() const { return m_path; }

  static std::string Read(const std::string& file)
  {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

private:
  std::filesystem::path m_path;
};
