// Creating hard-disk images: sparse where the file system has holes, written MiB by MiB where it
// has none, with progress, cancelling and an existing file left alone.
#include "vemux/DEV9/ATA/HddCreate.h"
#include "common/FileSystemFixture.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

// Records what the creation reports, and cancels from its first progress report when asked.
class RecordingCreate : public HddCreate
{
public:
  using HddCreate::HddCreate;
  bool cancelOnProgress = false;
  std::vector<uint64_t> progress;
  int inits = 0;
  int cleanups = 0;
  int errors = 0;

protected:
  void Init() override { inits++; }
  void Cleanup() override { cleanups++; }
  void SetFileProgress(uint64_t currentSize) override
  {
    progress.push_back(currentSize);
    if (cancelOnProgress)
      SetCanceled();
  }
  void SetError() override { errors++; }
};

class HddCreation : public FileSystemFixture
{
protected:
  void TearDown() override
  {
    HddCreateRefuseHolesForTests(false);
    FileSystemFixture::TearDown();
  }
  std::string Path() const { return At("DEV9hdd.raw"); }
  static uint64_t Allocated(const std::string& path)
  {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_blocks) * 512 : 0;
  }

};

TEST_F(HddCreation, LargeImageIsAHoleWithItsLastMibWritten)
{
  const uint64_t size = 40ull << 30;
  RecordingCreate create(Path(), size);
  create.Start();
  EXPECT_FALSE(create.Errored());
  EXPECT_EQ(create.inits, 1);
  EXPECT_EQ(create.cleanups, 1);
  EXPECT_EQ(std::filesystem::file_size(Path()), size);
  EXPECT_LE(Allocated(Path()), 2u << 20);
  ASSERT_FALSE(create.progress.empty());
  EXPECT_EQ(create.progress.back(), size);
}

TEST_F(HddCreation, WithoutHolesEveryMibIsWrittenWithProgress)
{
  HddCreateRefuseHolesForTests(true);
  const uint64_t sizes[] = {(5ull << 20) + 3 * 4096 + 100, (3ull << 20) + 8192, 4096 + 7, 3000};
  for (uint64_t size : sizes)
  {
    SCOPED_TRACE(size);
    std::filesystem::remove(Path());
    RecordingCreate create(Path(), size);
    create.Start();
    EXPECT_FALSE(create.Errored());
    EXPECT_EQ(std::filesystem::file_size(Path()), size);
    EXPECT_GE(Allocated(Path()), size / 4096 * 4096);
    ASSERT_FALSE(create.progress.empty());
    EXPECT_EQ(create.progress.back(), size);
    EXPECT_TRUE(std::is_sorted(create.progress.begin(), create.progress.end()));
    std::ifstream file(Path(), std::ios::binary);
    std::vector<char> bytes(size);
    file.read(bytes.data(), static_cast<std::streamsize>(size));
    EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == 0; }));
  }
}

TEST_F(HddCreation, CancellingRemovesTheFileAndReportsAnError)
{
  for (bool holes : {true, false})
  {
    SCOPED_TRACE(holes);
    HddCreateRefuseHolesForTests(!holes);
    RecordingCreate create(Path(), 64ull << 20);
    create.SetCanceled();
    create.Start();
    EXPECT_TRUE(create.Errored());
    EXPECT_EQ(create.errors, 1);
    EXPECT_FALSE(std::filesystem::exists(Path()));
  }
}

TEST_F(HddCreation, ExistingFileIsLeftAlone)
{
  std::ofstream(Path()) << "precious";
  RecordingCreate create(Path(), 1 << 20);
  create.Start();
  EXPECT_TRUE(create.Errored());
  EXPECT_EQ(create.errors, 1);
  EXPECT_EQ(std::filesystem::file_size(Path()), 8u);
  // A folder that does not exist cannot hold the image.
  RecordingCreate nowhere(At("missing/DEV9hdd.raw"), 1 << 20);
  nowhere.Start();
  EXPECT_TRUE(nowhere.Errored());
}

} // namespace
