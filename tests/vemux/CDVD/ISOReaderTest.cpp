// The ISO 9660 reader over the current source: lookups on a genisoimage tree, file contents
// against the tree it was made from, and crafted directory records.
#include "CdvdTestSupport.h"

#include "common/Error.h"
#include "vemux/CDVD/CdvdSource.h"
#include "vemux/CDVD/ISOReader.h"
#include "vemux/ScratchFiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace {

void OpenImage(const std::string& path)
{
  cdvdSelectSource(CdvdSourceType::Iso);
  cdvdSetSourcePath(CdvdSourceType::Iso, path);
  Error error;
  ASSERT_TRUE(cdvdOpenSource(&error)) << error.description;
}

std::vector<uint8_t> TreeFile(const std::string& path)
{
  return ReadFileBytes(CdvdFixture("tree-game/" + path));
}

} // namespace

TEST(ISOReader, FindsFilesByPathIgnoringCaseVersionsAndSeparatorRuns)
{
  OpenImage(CdvdFixture("cd.iso"));
  ISOReader iso;
  ASSERT_TRUE(iso.Open(nullptr));
  const struct
  {
    const char* path;
    const char* file; // in the tree
  } kFound[] = {
    {"SYSTEM.CNF", "SYSTEM.CNF"},
    {"system.cnf", "SYSTEM.CNF"},
    {"\\SYSTEM.CNF", "SYSTEM.CNF"},
    {"/SYSTEM.CNF", "SYSTEM.CNF"},
    {"DATA//F007.BIN", "DATA/F007.BIN"},
    {"DATA/F059.BIN", "DATA/F059.BIN"}, // in the second sector of the folder's records
    {"\\DATA\\f033.bin", "DATA/F033.BIN"},
    {"DEEP/A/B/C/D/E/LEAF.TXT", "DEEP/A/B/C/D/E/LEAF.TXT"},
    {"BIG/MOVIE.PSS", "BIG/MOVIE.PSS"},
    {"SLUS_299.17", "SLUS_299.17"},
    {"EMPTY.DAT", "EMPTY.DAT"},
  };
  for (const auto& c : kFound)
  {
    SCOPED_TRACE(c.path);
    Error error;
    EXPECT_TRUE(iso.FileExists(c.path, &error)) << error.description;
    std::vector<uint8_t> data(3, 0xEE);
    ASSERT_TRUE(iso.ReadFile(c.path, data, &error)) << error.description;
    EXPECT_EQ(data, TreeFile(c.file));
  }
  // Every file of the many-file folder.
  for (int i = 0; i < 60; i++)
  {
    char name[32];
    std::snprintf(name, sizeof(name), "DATA/F%03d.BIN", i);
    std::vector<uint8_t> data;
    ASSERT_TRUE(iso.ReadFile(name, data, nullptr)) << name;
    EXPECT_EQ(data, TreeFile(name)) << name;
  }
}

TEST(ISOReader, LookupsThatFailSayWhy)
{
  OpenImage(CdvdFixture("cd.iso"));
  ISOReader iso;
  ASSERT_TRUE(iso.Open(nullptr));
  const struct
  {
    const char* path;
    const char* error;
  } kCases[] = {
    {"DATA/", "Empty path component in /"},
    {"DATA/../SYSTEM.CNF", "Path component '..' not found"},
    {"SYSTEM.CNF/X", "Looking for directory 'SYSTEM.CNF' but got file"},
    {"NOPE.BIN", "Path component 'NOPE.BIN' not found"},
    {"DATA/F060.BIN", "Path component 'F060.BIN' not found"},
    {"SYSTEM.CNF;1", "Path component 'SYSTEM.CNF;1' not found"},
  };
  for (const auto& c : kCases)
  {
    SCOPED_TRACE(c.path);
    Error error;
    EXPECT_FALSE(iso.LocateEntry(c.path, &error).has_value());
    EXPECT_EQ(error.description, c.error);
  }

  // The root is a directory: it exists but is no file, and cannot be read as one.
  for (const char* root : {"", "/", "\\"})
  {
    const std::optional<IsoDirectoryRecord> record = iso.LocateEntry(root, nullptr);
    ASSERT_TRUE(record.has_value());
    EXPECT_TRUE(record->IsDirectory());
    EXPECT_FALSE(iso.FileExists(root, nullptr));
  }
  std::vector<uint8_t> data;
  Error error;
  EXPECT_FALSE(iso.ReadFile("DATA", data, &error));
  EXPECT_EQ(error.description, "File is a directory");

  EXPECT_EQ(StripVersionSuffix("ABCD_123.45;1"), "ABCD_123.45");
  EXPECT_EQ(StripVersionSuffix(";1"), "");
  EXPECT_EQ(StripVersionSuffix("NAME"), "NAME");
}

TEST(ISOReader, PrimaryDescriptorBehindABootRecordIsFound)
{
  CdvdScratch scratch;
  std::vector<uint8_t> image = CdvdFixtureBytes("cd.iso");
  std::memcpy(image.data() + 17 * 2048, image.data() + 16 * 2048, 2048);
  image[16 * 2048] = 0; // a boot record
  OpenImage(scratch.Write("boot.iso", image));
  LogCapture log;
  ISOReader iso;
  ASSERT_TRUE(iso.Open(nullptr));
  EXPECT_NE(log.Text().find("ISOReader: PVD found at index 1\n"), std::string::npos);
  EXPECT_TRUE(iso.FileExists("SYSTEM.CNF", nullptr));

  // Without a volume descriptor in the 256 sectors from 16 the reader gives up.
  std::vector<uint8_t> none = CdvdFixtureBytes("cd.iso");
  std::memset(none.data() + 16 * 2048, 0, 2 * 2048);
  // Layout detection still finds "CD001"; its type byte is 0.
  std::memcpy(none.data() + 16 * 2048 + 1, "CD001", 5);
  OpenImage(scratch.Write("none.iso", none));
  Error error;
  EXPECT_FALSE(ISOReader().Open(&error));
  EXPECT_EQ(error.description, "Failed to find the Primary Volume Descriptor.");

  // With no disc every read fails.
  cdvdSelectSource(CdvdSourceType::NoDisc);
  EXPECT_FALSE(ISOReader().Open(&error));
  EXPECT_EQ(error.description, "Failed to read sector LSN #16");
}

TEST(ISOReader, CraftedRecordsAreRefusedBeforeTheyDriveReadsOrBuffers)
{
  Error error;
  std::vector<uint8_t> data;

  // A folder or file claiming gigabytes: refused without walking or allocating them.
  OpenImage(CdvdFixture("dir-length.iso"));
  ISOReader folder;
  ASSERT_TRUE(folder.Open(nullptr));
  EXPECT_FALSE(folder.FileExists("DATA/F000.BIN", &error));
  EXPECT_NE(error.description.find("lies past the end of the disc"), std::string::npos) << error.description;

  OpenImage(CdvdFixture("file-length.iso"));
  ISOReader file;
  ASSERT_TRUE(file.Open(nullptr));
  EXPECT_FALSE(file.ReadFile("SYSTEM.CNF", data, &error));
  EXPECT_EQ(error.description, "Extent of 4000000000 bytes at LSN #" + std::to_string(file.LocateEntry("SYSTEM.CNF", nullptr)->extent) +
                                 " lies past the end of the disc");

  // A folder whose record points back at the root: each name still uses up one component, so a
  // long path ends, without recursion.
  OpenImage(CdvdFixture("dir-loop.iso"));
  ISOReader loop;
  ASSERT_TRUE(loop.Open(nullptr));
  std::string path;
  for (int i = 0; i < 5000; i++)
    path += "DATA/";
  EXPECT_TRUE(loop.ReadFile(path + "SYSTEM.CNF", data, &error)) << error.description;
  EXPECT_EQ(data, TreeFile("SYSTEM.CNF"));
}
