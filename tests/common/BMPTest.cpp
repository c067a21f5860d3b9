#include "common/BMP.h"
#include "common/Image.h"

#include "common/LogRecorder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kBlack = 0xFF000000u;

// A BMP file laid out field by field: file header, info header (masks inside it when it is 108
// bytes or longer), masks after a shorter header, palette, pixel data.
struct BMPFile
{
  uint32_t header_size = 40;
  int32_t width = 1;
  int32_t height = 1;
  uint16_t bit_count = 24;
  uint32_t compression = 0;
  uint32_t image_size = 0;
  uint32_t colors_used = 0; // 0: the number of palette entries given
  std::vector<uint32_t> masks;
  std::vector<uint32_t> palette; // 0x00RRGGBB, stored as blue, green, red, reserved
  std::vector<uint8_t> data;

  std::vector<uint8_t> Build() const
  {
    std::vector<uint8_t> out;
    const auto u16 = [&out](uint32_t v) {
      out.push_back(static_cast<uint8_t>(v));
      out.push_back(static_cast<uint8_t>(v >> 8));
    };
    const auto u32 = [&u16](uint32_t v) {
      u16(v);
      u16(v >> 16);
    };
    const size_t masks_after = header_size < 108 ? masks.size() * 4 : 0;
    const uint32_t data_offset = static_cast<uint32_t>(14 + header_size + masks_after + palette.size() * 4);
    out.push_back('B');
    out.push_back('M');
    u32(static_cast<uint32_t>(data_offset + data.size()));
    u32(0);
    u32(data_offset);
    u32(header_size);
    u32(static_cast<uint32_t>(width));
    u32(static_cast<uint32_t>(height));
    u16(1);
    u16(bit_count);
    u32(compression);
    u32(image_size);
    u32(0);
    u32(0);
    u32(colors_used != 0 ? colors_used : static_cast<uint32_t>(palette.size()));
    u32(0);
    if (header_size >= 108)
    {
      for (uint32_t m : masks)
        u32(m);
    }
    out.resize(14 + header_size, 0);
    if (header_size < 108)
    {
      for (uint32_t m : masks)
        u32(m);
    }
    for (uint32_t c : palette)
      u32(c);
    out.insert(out.end(), data.begin(), data.end());
    return out;
  }
};

struct Decoded
{
  bool ok;
  RGBA8Image image;
  std::string log;
};

Decoded Decode(const std::vector<uint8_t>& file)
{
  Decoded result{false, RGBA8Image(), {}};
  LogRecorder log;
  result.ok = BMPDecodeBuffer(result.image, file.data(), file.size());
  result.log = log.Text();
  return result;
}

} // namespace

TEST(BMPReader, DecodesEachLayoutByTheBitmapRules)
{
  struct Case
  {
    const char* name;
    BMPFile file;
    uint32_t width, height;
    std::vector<uint32_t> pixels; // top row first
  };
  const Case cases[] = {
    {"24-bit bottom-up",
     {.width = 1, .height = 2, .bit_count = 24, .data = {0x01, 0x02, 0x03, 0, 0x04, 0x05, 0x06, 0}},
     1, 2, {0xFF040506u, 0xFF010203u}},
    {"24-bit top-down",
     {.width = 1, .height = -2, .bit_count = 24, .data = {0x04, 0x05, 0x06, 0, 0x01, 0x02, 0x03, 0}},
     1, 2, {0xFF040506u, 0xFF010203u}},
    {"4-bit takes the high nibble first",
     {.width = 2, .bit_count = 4, .palette = {0x000000, 0x112233, 0x445566}, .data = {0x12, 0, 0, 0}},
     2, 1, {0xFF332211u, 0xFF665544u}},
    {"1-bit takes its stored palette",
     {.width = 3, .bit_count = 1, .palette = {0xFF0000, 0x00FF00}, .data = {0x40, 0, 0, 0}},
     3, 1, {0xFF0000FFu, 0xFF00FF00u, 0xFF0000FFu}},
    {"1-bit without a stored palette is white on black",
     {.width = 3, .bit_count = 1, .data = {0x40, 0, 0, 0}},
     3, 1, {kWhite, kBlack, kWhite}},
    {"1-bit with one stored colour is white on black",
     {.width = 3, .bit_count = 1, .colors_used = 1, .palette = {0xFF0000}, .data = {0x40, 0, 0, 0}},
     3, 1, {kWhite, kBlack, kWhite}},
    {"8-bit with fewer colours than indices it may hold",
     {.width = 2, .bit_count = 8, .colors_used = 2, .palette = {0x0000FF, 0x00FF00}, .data = {1, 0, 0, 0}},
     2, 1, {0xFF00FF00u, 0xFFFF0000u}},
    {"32-bit plain with a 40-byte header is opaque",
     {.width = 1, .bit_count = 32, .data = {0x10, 0x20, 0x30, 0x40}},
     1, 1, {0xFF102030u}},
    {"32-bit plain with a 108-byte header keeps its alpha bytes",
     {.header_size = 108, .width = 1, .bit_count = 32, .masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000},
      .data = {0x10, 0x20, 0x30, 0x40}},
     1, 1, {0x40102030u}},
    {"32-bit plain with a 124-byte header and another alpha mask is opaque",
     {.header_size = 124, .width = 1, .bit_count = 32, .masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0x0000FF00},
      .data = {0x10, 0x20, 0x30, 0x40}},
     1, 1, {0xFF102030u}},
    {"16-bit plain is 5-5-5 shifted left by 3",
     {.width = 2, .bit_count = 16, .data = {0xFF, 0x7F, 0x1F, 0x00}},
     2, 1, {0xFFF8F8F8u, 0xFFF80000u}},
    {"16-bit 5-6-5 bit fields repeat their high bits",
     {.width = 4, .bit_count = 16, .compression = 3, .masks = {0xF800, 0x07E0, 0x001F},
      .data = {0x00, 0xF8, 0xE0, 0x07, 0x21, 0x08, 0x01, 0x00}},
     4, 1, {0xFF0000FFu, 0xFF00FF00u, 0xFF080408u, 0xFF080000u}},
    {"32-bit bit fields with alpha, masks after a 40-byte header",
     {.width = 1, .bit_count = 32, .compression = 4, .masks = {0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000},
      .data = {0x11, 0x22, 0x33, 0x44}},
     1, 1, {0x44332211u}},
    {"32-bit bit fields narrower and wider than a byte",
     {.width = 1, .bit_count = 32, .compression = 3, .masks = {0x00000003, 0x0003FFFC, 0, 0},
      .data = {0x02, 0x00, 0x03, 0x00}},
     // red: the 2 bits 10 become 10101010; green: the top 8 of its 16 bits, 11000000
     1, 1, {0xFF00C0AAu}},
    {"RLE8 row of exactly the width then end of row fills one row",
     {.width = 2, .height = 2, .bit_count = 8, .compression = 1, .palette = {0x000000, 0x0000FF, 0x00FF00},
      .data = {2, 1, 0, 0, 2, 2, 0, 0}},
     2, 2, {0xFF00FF00u, 0xFF00FF00u, 0xFFFF0000u, 0xFFFF0000u}},
    {"RLE8 end of picture leaves the rest transparent black",
     {.width = 2, .height = 2, .bit_count = 8, .compression = 1, .palette = {0x000000, 0x0000FF},
      .data = {1, 1, 0, 1}},
     2, 2, {0, 0, 0xFFFF0000u, 0}},
    {"RLE8 move, literal run with padding, out-of-palette index and overlong run",
     {.width = 4, .height = 2, .bit_count = 8, .compression = 1, .palette = {0x000000, 0x0000FF, 0x00FF00},
      .data = {0, 2, 1, 0, 0, 3, 1, 2, 7, 0, 0, 0, 9, 2}},
     // bottom row: skip one, literal 1 2 7 (7 is past the palette); top row: nine pixels, four kept
     4, 2, {0xFF00FF00u, 0xFF00FF00u, 0xFF00FF00u, 0xFF00FF00u, 0, 0xFFFF0000u, 0xFF00FF00u, 0}},
    {"RLE4 runs alternate nibbles and literal runs read nibbles, data ends once the last row is full",
     {.width = 3, .height = -2, .bit_count = 4, .compression = 2, .palette = {0x000000, 0x0000FF, 0x00FF00},
      .data = {3, 0x12, 0, 0, 0, 3, 0x21, 0x00}},
     3, 2, {0xFFFF0000u, 0xFF00FF00u, 0xFFFF0000u, 0xFF00FF00u, 0xFFFF0000u, 0xFF000000u}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    const Decoded d = Decode(c.file.Build());
    ASSERT_TRUE(d.ok) << d.log;
    EXPECT_EQ(d.image.GetWidth(), c.width);
    EXPECT_EQ(d.image.GetHeight(), c.height);
    EXPECT_EQ(d.image.GetPixels(), c.pixels);
  }
}

TEST(BMPReader, NamesTheHeaderItReadsAndTheFormat)
{
  struct Case
  {
    uint32_t header_size;
    const char* log;
  };
  const Case cases[] = {
    {40, "BMP: 1x1, 24-bit, compression=0\n"},
    {108, "BITMAPV4HEADER detected, reading as BITMAPINFOHEADER\nBMP: 1x1, 24-bit, compression=0\n"},
    {124, "BITMAPV5HEADER detected, reading as BITMAPINFOHEADER\nBMP: 1x1, 24-bit, compression=0\n"},
    {56, "Unknown BMP header size: 56, attempting to read as BITMAPINFOHEADER\nBMP: 1x1, 24-bit, compression=0\n"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.header_size);
    const Decoded d = Decode(BMPFile{.header_size = c.header_size, .data = {1, 2, 3, 0}}.Build());
    EXPECT_TRUE(d.ok);
    EXPECT_EQ(d.log, c.log);
  }
}

// Damaged and hostile files: each is refused with its message, without reading past the buffer.
TEST(BMPReader, RefusesDamagedFilesWithTheirReason)
{
  struct Case
  {
    const char* name;
    std::vector<uint8_t> file;
    const char* message;
  };
  std::vector<uint8_t> bad_signature = BMPFile{.data = {1, 2, 3, 0}}.Build();
  bad_signature[1] = 'A';
  std::vector<uint8_t> huge_header = BMPFile{.bit_count = 8, .palette = {0}, .data = {0, 0, 0, 0}}.Build();
  huge_header[14] = 0xF0;
  huge_header[15] = huge_header[16] = huge_header[17] = 0xFF;
  std::vector<uint8_t> rle_past_end = BMPFile{.bit_count = 8, .compression = 1, .palette = {0}}.Build();
  const Case cases[] = {
    {"53 bytes", std::vector<uint8_t>(53, 'B'), "BMP file too small"},
    {"signature", bad_signature, "Invalid BMP signature"},
    {"RLE8 with 4 bits", BMPFile{.bit_count = 4, .compression = 1, .data = {0, 1}}.Build(),
     "Unsupported BMP format: compression=1, bit_count=4"},
    {"compression 5", BMPFile{.compression = 5}.Build(), "Unsupported BMP format: compression=5, bit_count=24"},
    {"zero width", BMPFile{.width = 0}.Build(), "Invalid BMP dimensions: 0x1"},
    {"65536 wide", BMPFile{.width = 65536}.Build(), "BMP dimensions too large: 65536x1"},
    {"most negative height", BMPFile{.height = INT32_MIN}.Build(), "BMP dimensions too large: 1x2147483648"},
    {"RLE picture too large for memory", BMPFile{.width = 65535, .height = 65535, .bit_count = 8, .compression = 1,
                                                 .palette = {0}, .data = {0, 1}}.Build(),
     "BMP dimensions too large: 65535x65535"},
    {"rows missing", BMPFile{.width = 2, .height = 2, .data = {1, 2, 3, 4, 5, 6, 0, 0}}.Build(),
     "BMP file data incomplete"},
    {"RLE data offset at the end", rle_past_end, "BMP file data incomplete"},
    {"RLE image size past the end",
     BMPFile{.bit_count = 8, .compression = 1, .image_size = 3, .palette = {0}, .data = {0, 1}}.Build(),
     "BMP file data incomplete"},
    {"300 colours", BMPFile{.bit_count = 8, .colors_used = 300, .data = {0, 0, 0, 0}}.Build(),
     "Invalid palette size: 300\nFailed to load BMP palette"},
    {"palette past the end", BMPFile{.bit_count = 8, .colors_used = 200, .data = {0, 0, 0, 0}}.Build(),
     "Failed to load BMP palette"},
    {"header size past the end", huge_header, "Failed to load BMP palette"},
    {"palette index past the palette",
     BMPFile{.width = 2, .bit_count = 8, .colors_used = 2, .palette = {0, 0}, .data = {1, 5, 0, 0}}.Build(),
     "Invalid palette index: 5 (palette size: 2)\nFailed to load uncompressed BMP data"},
    {"RLE ends inside a command", BMPFile{.bit_count = 8, .compression = 1, .palette = {0}, .data = {1}}.Build(),
     "Failed to load compressed BMP data"},
    {"RLE ends before its row is full",
     BMPFile{.width = 2, .bit_count = 8, .compression = 1, .palette = {0}, .data = {1, 0}}.Build(),
     "Failed to load compressed BMP data"},
    {"RLE move past the width",
     BMPFile{.width = 2, .bit_count = 8, .compression = 1, .palette = {0}, .data = {0, 2, 2, 0}}.Build(),
     "Failed to load compressed BMP data"},
    {"RLE move past the last row",
     BMPFile{.width = 2, .bit_count = 8, .compression = 1, .palette = {0}, .data = {0, 2, 0, 1}}.Build(),
     "Failed to load compressed BMP data"},
    {"RLE literal longer than the data",
     BMPFile{.width = 9, .bit_count = 8, .compression = 1, .palette = {0}, .data = {0, 9, 0, 0}}.Build(),
     "Failed to load compressed BMP data"},
    {"RLE4 literal longer than the data",
     BMPFile{.width = 9, .bit_count = 4, .compression = 2, .palette = {0}, .data = {0, 7, 0, 0}}.Build(),
     "Failed to load compressed BMP data"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    RGBA8Image image(1, 1, {0x12345678u});
    LogRecorder log;
    EXPECT_FALSE(BMPDecodeBuffer(image, c.file.data(), c.file.size()));
    EXPECT_NE(log.Text().find(c.message), std::string::npos) << log.Text();
    EXPECT_EQ(image.GetWidth(), 1u);
    EXPECT_EQ(image.GetPixels(), std::vector<uint32_t>{0x12345678u});
  }
}

// A 3 × 1 picture is one row of 9 bytes padded to 12 after the 54 header bytes.
TEST(BMPWriter, WritesA24BitBottomUpFile)
{
  const RGBA8Image image(3, 2, {0x80010203u, 0x00040506u, 0xFF070809u, 0x0A0B0C0Du, 0x0E0F1011u, 0x12131415u});
  std::vector<uint8_t> file;
  ASSERT_TRUE(BMPEncodeBuffer(image, file));
  ASSERT_EQ(file.size(), 54u + 2 * 12);
  const std::vector<uint8_t> header(file.begin(), file.begin() + 54);
  const std::vector<uint8_t> expected_header = {
    'B', 'M', 78, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,   // file header
    40, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0, // size, width, height, planes, bits
    0, 0, 0, 0, 24, 0, 0, 0,                          // compression, image size
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(header, expected_header);
  const std::vector<uint8_t> rows(file.begin() + 54, file.end());
  const std::vector<uint8_t> expected_rows = {
    0x0B, 0x0C, 0x0D, 0x0F, 0x10, 0x11, 0x13, 0x14, 0x15, 0, 0, 0, // bottom image row first, as B, G, R
    0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0, 0, 0};
  EXPECT_EQ(rows, expected_rows);

  const RGBA8Image one_row(3, 1, {0, 0, 0});
  ASSERT_TRUE(BMPEncodeBuffer(one_row, file));
  EXPECT_EQ(file.size(), 66u);

  RGBA8Image back;
  ASSERT_TRUE(BMPDecodeBuffer(back, file.data(), file.size()));
  EXPECT_EQ(back.GetPixels(), std::vector<uint32_t>(3, kBlack));
}

TEST(BMPWriter, RefusesAnEmptyImage)
{
  std::vector<uint8_t> file;
  LogRecorder log;
  EXPECT_FALSE(BMPEncodeBuffer(RGBA8Image(0, 4, {}), file));
  EXPECT_EQ(log.Text(), "Invalid BMP dimensions: 0x4\n");
}
