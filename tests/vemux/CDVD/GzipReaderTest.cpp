// Gzip images: the index file's name, its reuse, its replacement when damaged, and random access
// through access points.
#include "CdvdTestSupport.h"

#include "common/Error.h"
#include "common/LogRecorder.h"
#include "common/MemorySettingsInterface.h"
#include "common/TextUtil.h"
#include "common/UnwrittenFifo.h"
#include "vemux/CDVD/GzippedFileReader.h"
#include "vemux/CDVD/IsoImageFile.h"
#include "vemux/Config/EmuFolders.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace {

constexpr uint32_t kSpan = 4194304;
constexpr size_t kPointBytes = 32788;

class GzipReader : public testing::Test
{
protected:
  void SetUp() override
  {
    m_image = m_scratch.Copy("cd.iso.gz", "cd.iso.gz");
    m_index = m_image + ".pindex.tmp";
    CdvdBaseSettings().SetStringValue("EmuCore", "GzipIsoIndexTemplate", "$(f).pindex.tmp");
  }

  bool Open(IsoImageFile& image, Error* error = nullptr) { return image.Open(m_image, error); }

  std::vector<std::string> FolderNames() const
  {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(m_scratch.path()))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  CdvdScratch m_scratch;
  std::string m_image;
  std::string m_index;
};

} // namespace

TEST(GzipIndexName, TemplatesPlaceTheIndexBesideTheImageOrUnderTheDataRoot)
{
  EmuFolders::DataRoot = "/data/root";
  struct Case
  {
    const char* template_text;
    const char* index; // null: the template is refused
  };
  const Case kCases[] = {
    {"$(f).pindex.tmp", "/games/disc.gz.pindex.tmp"},
    {"  $(f).idx  ", "/games/disc.gz.idx"},
    {"idx/$(f).idx", "/data/root/idx/disc.gz.idx"},
    {"/indexes/$(f).idx", "/indexes/disc.gz.idx"},
    {"$(f)", nullptr},
    {"$(f)$(f).idx", nullptr},
    {"x$(f).i$(f)x", nullptr},
    {"index.idx", nullptr},
    {"", nullptr},
    {"ab$(f)", nullptr},
  };
  for (const Case& c : kCases)
  {
    SCOPED_TRACE(c.template_text);
    Error error;
    const std::optional<std::string> name = GzippedFileReader::IndexFileName("/games/disc.gz", c.template_text, &error);
    ASSERT_EQ(name.has_value(), c.index != nullptr);
    if (c.index)
      EXPECT_EQ(*name, c.index);
    else
      EXPECT_EQ(error.description, "Invalid gzip index template '" + std::string(TextUtil::TrimView(c.template_text)) +
                                     "'.\nTemplate must contain exactly one '%s' and must not end with it. Aborting.");
  }
}

TEST_F(GzipReader, IndexIsBuiltOnceThenReadFromItsFile)
{
  const std::vector<uint8_t>& iso = CdvdFixtureBytes("cd.iso");
  {
    LogRecorder log;
    IsoImageFile image;
    ASSERT_TRUE(Open(image));
    EXPECT_TRUE(Contains(log.Text(), "This may take a while (but only once)."));
    EXPECT_TRUE(Contains(log.Text(), "Gzip quick access index file saved to disk: '" + m_index + "'"));
  }
  // Written through a temporary file that is renamed over the index: nothing else is left.
  EXPECT_EQ(FolderNames(), (std::vector<std::string>{"cd.iso.gz", "cd.iso.gz.pindex.tmp"}));
  const std::vector<uint8_t> index = ReadFileBytes(m_index);
  ASSERT_GE(index.size(), 48u);
  EXPECT_EQ(std::string(index.begin(), index.begin() + 20), "VEMUX.index.gzip.v1|");
  int32_t have;
  std::memcpy(&have, index.data() + 20, 4);
  EXPECT_EQ(index.size(), 48 + size_t(have) * kPointBytes);
  EXPECT_GE(have, 3); // at 0, past 4 MiB and past 8 MiB of a 9 MiB image

  LogRecorder log;
  IsoImageFile image;
  ASSERT_TRUE(Open(image));
  EXPECT_TRUE(Contains(log.Text(), "Gzip quick access index read from disk: '" + m_index + "'"));
  EXPECT_FALSE(Contains(log.Text(), "This may take a while"));
  uint8_t raw[IsoImageFile::kRawBufferBytes];
  for (uint32_t lsn : {4607u, 0u, 2048u, 2047u, 3000u})
  {
    ASSERT_EQ(image.ReadBlock(raw, lsn), 2048);
    EXPECT_EQ(std::memcmp(raw + 24, IsoSector(iso, lsn), 2048), 0) << lsn;
  }
}

TEST_F(GzipReader, DamagedIndexFilesAreRebuiltNotTrusted)
{
  {
    IsoImageFile image;
    ASSERT_TRUE(Open(image));
  }
  const std::vector<uint8_t> good = ReadFileBytes(m_index);
  struct Case
  {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* logged;
  };
  std::vector<uint8_t> one_off = good;
  one_off.push_back(0);
  std::vector<uint8_t> foreign = good;
  foreign[0] = 'X';
  std::vector<uint8_t> bad_bits = good;
  bad_bits[48 + kPointBytes + 16] = 9; // the second point's bit count
  std::vector<uint8_t> far_in = good;
  far_in[48 + kPointBytes + 15] = 0x40; // the second point's compressed offset past the image
  std::vector<uint8_t> huge_span = good;
  huge_span[36 + 3] = 0x10;
  std::vector<uint8_t> no_points(good.begin(), good.begin() + 48);
  std::memset(no_points.data() + 20, 0, 8);
  const auto with = [&good](size_t offset, auto value) {
    std::vector<uint8_t> bytes = good;
    std::memcpy(bytes.data() + offset, &value, sizeof(value));
    return bytes;
  };
  // The same change with the index's own CRC-32 made to match, as a written index would carry it.
  const auto signed_with = [&with](size_t offset, auto value) {
    std::vector<uint8_t> bytes = with(offset, value);
    std::vector<uint8_t> unsigned_bytes = bytes;
    std::memset(unsigned_bytes.data() + 28, 0, 8);
    const uint32_t crc = static_cast<uint32_t>(crc32_z(0, unsigned_bytes.data(), unsigned_bytes.size()));
    std::memcpy(bytes.data() + 32, &crc, 4);
    return bytes;
  };
  int64_t size;
  std::memcpy(&size, good.data() + 40, 8);
  int64_t second_out;
  std::memcpy(&second_out, good.data() + 48 + kPointBytes, 8);
  // The index the other image of the same size and layout leaves beside itself.
  {
    IsoImageFile other;
    ASSERT_TRUE(other.Open(m_scratch.Copy("changed.iso.gz", "changed.iso.gz"), nullptr));
  }
  const std::vector<uint8_t> other_image = ReadFileBytes(m_scratch.File("changed.iso.gz.pindex.tmp"));
  ASSERT_EQ(other_image.size(), good.size());
  const Case kCases[] = {
    {"one byte more", one_off, "Unexpected size of gzip index: '"},
    {"foreign", foreign, "Incompatible gzip index: '"},
    {"empty", {}, "Invalid gzip index size: 0"},
    {"bits 9", bad_bits, "Damaged gzip index: '"},
    {"in past the end", far_in, "Damaged gzip index: '"},
    {"span 256 MiB", huge_span, "Damaged gzip index: '"},
    {"no points", no_points, "Damaged gzip index: '"},
    {"second point a sector back", with(48 + kPointBytes, second_out - 2048), "Damaged gzip index: '"},
    {"another image's index", other_image, "Damaged gzip index: '"},
    // Whole by its CRC-32, yet no index the writer makes for this image.
    {"span 1", signed_with(36, int32_t{1}), "Damaged gzip index: '"},
    {"span 2 MiB", signed_with(36, int32_t{2097152}), "Damaged gzip index: '"},
    {"size 2^63 - 1", signed_with(40, INT64_MAX), "Damaged gzip index: '"},
    // The trailer keeps the size's low 32 bits only; deflate cannot give 2 TiB from 8 MB.
    {"size 2 TiB more", signed_with(40, size + (int64_t{1} << 41)), "Damaged gzip index: '"},
    {"size a sector more", signed_with(40, size + 2048), "Damaged gzip index: '"},
  };
  const std::vector<uint8_t>& iso = CdvdFixtureBytes("cd.iso");
  for (const Case& c : kCases)
  {
    SCOPED_TRACE(c.name);
    m_scratch.Write("cd.iso.gz.pindex.tmp", c.bytes);
    LogRecorder log;
    IsoImageFile image;
    ASSERT_TRUE(Open(image));
    EXPECT_TRUE(Contains(log.Text(), c.logged)) << log.Text();
    EXPECT_TRUE(Contains(log.Text(), "Gzip quick access index file saved to disk"));
    EXPECT_EQ(ReadFileBytes(m_index), good);
    uint8_t raw[IsoImageFile::kRawBufferBytes];
    ASSERT_EQ(image.ReadBlock(raw, 3000), 2048);
    EXPECT_EQ(std::memcmp(raw + 24, IsoSector(iso, 3000), 2048), 0);
  }
}

TEST_F(GzipReader, AnIndexThatIsAFifoIsReplacedNotWaitedFor)
{
  const UnwrittenFifo fifo(m_index);
  IsoImageFile image;
  bool opened = false;
  EXPECT_TRUE(fifo.ReturnsAlone([&] { opened = Open(image); }));
  EXPECT_TRUE(opened);
  EXPECT_TRUE(std::filesystem::is_regular_file(m_index));
}

TEST_F(GzipReader, DamagedImagesFailToOpenWithTheZlibCode)
{
  const std::vector<uint8_t>& gz = CdvdFixtureBytes("cd.iso.gz");
  std::vector<uint8_t> flipped = gz;
  for (size_t at = gz.size() / 2; at < gz.size() / 2 + 64; at++)
    flipped[at] ^= 0xFF;
  const struct
  {
    const char* name;
    std::vector<uint8_t> bytes;
    int code;
  } kCases[] = {
    {"cut.gz", std::vector<uint8_t>(gz.begin(), gz.begin() + gz.size() / 3), -3},
    {"flipped.gz", flipped, -3},
    {"header.gz", std::vector<uint8_t>(gz.begin(), gz.begin() + 5), -3},
  };
  for (const auto& c : kCases)
  {
    SCOPED_TRACE(c.name);
    const std::string path = m_scratch.Write(c.name, c.bytes);
    IsoImageFile image;
    Error error;
    EXPECT_FALSE(image.Open(path, &error));
    EXPECT_EQ(error.description,
              "ERROR (" + std::to_string(c.code) + "): Index could not be generated for file '" + path + "'");
  }
}

TEST_F(GzipReader, ChunksReadInAnyOrderAndTheLastIsShort)
{
  const std::vector<uint8_t>& iso = CdvdFixtureBytes("cd.iso");
  GzippedFileReader reader;
  ASSERT_TRUE(reader.Open(m_image, nullptr));
  const ThreadedFileReader::Chunk last = reader.LocateChunk(iso.size() - 1);
  EXPECT_EQ(last.id, 2);
  EXPECT_EQ(reader.LocateChunk(iso.size()).id, -1);

  std::vector<uint8_t> chunk(kSpan);
  // Forward continues one stream; backward starts again from an access point.
  for (int64_t id : {0, 1, 2, 1, 0, 2, 2})
  {
    SCOPED_TRACE(id);
    const int64_t offset = id * kSpan;
    const int expected = static_cast<int>(std::min<int64_t>(kSpan, int64_t(iso.size()) - offset));
    ASSERT_EQ(reader.LoadChunk(chunk.data(), id), expected);
    EXPECT_EQ(std::memcmp(chunk.data(), iso.data() + offset, expected), 0);
  }
  EXPECT_EQ(reader.LoadChunk(chunk.data(), 3), 0);
  EXPECT_EQ(reader.LoadChunk(chunk.data(), -1), -1);

  Error error;
  EXPECT_FALSE(reader.Precache(nullptr, &error));
  EXPECT_EQ(error.description, "Precaching is not supported for this file format.");
  reader.Close();
}
