#pragma once

#include "TestPaths.h"
#include "common/FileContents.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// Recording files written by the recording script from a few script lines, in a scratch folder.
class RecordingFixture : public ::testing::Test
{
protected:
  RecordingFixture()
  {
    m_folder = std::filesystem::temp_directory_path() /
               ("vemux-recording-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(m_folder);
  }
  ~RecordingFixture() override { std::filesystem::remove_all(m_folder); }

  // The path of a file the script made from `script`.
  std::string Make(const std::string& name, const std::string& script)
  {
    const std::string script_path = (m_folder / (name + ".txt")).string();
    std::ofstream(script_path) << script;
    const std::string path = (m_folder / name).string();
    const std::string command = "python3 " VEMUX_SOURCE_DIR "/scripts/fixtures/recording/make-recording.py '" +
                                script_path + "' '" + path + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return path;
  }

  // The script's reading of a file, frames first to last.
  std::string Print(const std::string& path, const std::string& frames = "0-")
  {
    const std::string out = (m_folder / "printed.txt").string();
    const std::string command = "python3 " VEMUX_SOURCE_DIR "/scripts/fixtures/recording/make-recording.py --print '" +
                                path + "' --frames " + frames + " > '" + out + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return Bytes(out);
  }

  static std::string Bytes(const std::string& path) { return ReadFile(path); }

  std::string Path(const std::string& name) const { return (m_folder / name).string(); }

private:
  std::filesystem::path m_folder;
};
