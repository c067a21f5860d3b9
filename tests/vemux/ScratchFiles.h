#pragma once

#include "common/Logger.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// A fresh folder under /tmp, removed with everything in it at the end of the test.
class ScratchDir
{
public:
  ScratchDir()
  {
    char name[] = "/tmp/vemux-settings-XXXXXX";
    if (!mkdtemp(name))
      ADD_FAILURE() << "mkdtemp failed";
    m_path = name;
  }
  ~ScratchDir() { std::filesystem::remove_all(m_path); }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return m_path; }
  std::string File(const char* name) const { return (m_path / name).string(); }

private:
  std::filesystem::path m_path;
};

inline std::string ReadBytes(const std::filesystem::path& path)
{
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes)
{
  std::ofstream(path, std::ios::binary) << bytes;
}

// While alive, every log line of every level goes, without time prefix, to a file in a scratch
// folder.
class LogCapture
{
public:
  LogCapture()
  {
    Logger::EnableTimestamps(false);
    Logger::SetFileSink(5, m_dir.File("log.txt"));
  }
  ~LogCapture()
  {
    Logger::SetFileSink(0, {});
    Logger::EnableTimestamps(true);
  }

  std::string Text() const { return ReadBytes(m_dir.File("log.txt")); }

private:
  ScratchDir m_dir;
};
