// GS dump files: recording from the state machine into the three containers, reading them back,
// the real xz and zstd tools as the reference for the containers, and refused damaged files.
#include "gs/GSScratchDirectory.h"
#include "gs/GSStateFixture.h"
#include "gs/Renderers/Common/ToolRun.h"

#include "common/Error.h"
#include "common/UnwrittenFifo.h"
#include "vemux/GS/GSFreezeData.h"
#include "vemux/GS/Renderers/Common/GSDumpBase.h"
#include "vemux/GS/Renderers/Common/GSDumpFile.h"
#include "vemux/GS/Renderers/Common/GSDumpFormat.h"
#include "vemux/GS/Renderers/Common/GSDumpReaders.h"

#include <gtest/gtest.h>
#include <lzma.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadBytes(const std::string& path)
{
  const std::string text = GSScratchDirectory::Read(path);
  return Bytes(text.begin(), text.end());
}

void WriteBytes(const std::string& path, const Bytes& bytes)
{
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

void Put32(Bytes& out, uint32_t value)
{
  for (int i = 0; i < 4; i++)
    out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

std::unique_ptr<GSDumpFile> Parse(const std::string& path, Error* error)
{
  std::unique_ptr<GSDumpFile> file = GSDumpFile::OpenByExtension(path.c_str(), error);
  if (file && !file->ParseDump(error))
    file.reset();
  return file;
}

// What a parsed dump holds, for comparing two readings.
struct Contents
{
  std::string serial;
  uint32_t crc;
  Bytes state, regs;
  std::vector<std::tuple<uint8_t, uint8_t, Bytes>> packets;

  bool operator==(const Contents&) const = default;
};

Contents ContentsOf(const GSDumpFile& f)
{
  Contents c{f.GetSerial(), f.GetCRC(), f.GetStateData(), f.GetRegsData(), {}};
  for (const GSDumpFile::Packet& p : f.GetPackets())
    c.packets.emplace_back(p.type, p.path, p.data ? Bytes(p.data, p.data + p.length) : Bytes());
  return c;
}

using Factory = std::unique_ptr<GSDumpBase> (*)(std::string_view, std::string_view, uint32_t, uint32_t, uint32_t,
                                                const uint32_t*, const GSFreezeData&, const GSPrivilegedRegs&);

struct Container
{
  const char* ending;
  Factory create;
};
const Container kContainers[] = {
  {".gs", &GSDumpBase::CreateUncompressed},
  {".gs.xz", &GSDumpBase::CreateXz},
  {".gs.zst", &GSDumpBase::CreateZst},
};

class GSDumpFiles : public GSStateTest
{
protected:
  // An upload, a triangle and a read-back, recorded from a fresh state into a dump of the
  // container, closed after one field.
  std::string Record(const Container& container)
  {
    Rebuild();
    Bytes state(kGSStateBlockSize);
    GSFreezeData freeze{kGSStateBlockSize, state.data()};
    EXPECT_EQ(gs->SerializeState(freeze, false), 0);
    recorded_state = state;
    privileged_.SIGLBLID = 0x1122334455667788ull;
    const uint32_t pixels[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu};
    const std::string base = dir.File("dump");
    gs->dump = container.create(base, "SLUS_299.17", 0xCAFEF00Du, 2, 2, pixels, freeze, privileged_);

    GifStream upload;
    AppendUpload(upload, 0, 1, 0, 0, 0, 8, 8, RandomBytes(8 * 8 * 4, 7));
    Send(upload);
    SetUpDrawing();
    GifStream triangle;
    triangle.Tag(1, GifStream::kPacked, {0x1, 0x5, 0x5, 0x5}, true, 3, true)
      .PackedRGBA(10, 20, 30, 128)
      .PackedXYZ2(0, 0, 0)
      .PackedXYZ2(64 * 16, 0, 0)
      .PackedXYZ2(0, 64 * 16, 0);
    Send(triangle);
    Write({{0x50, BitBlt(0, 1, 0, 0, 1, 0)}, {0x51, TrxPos(0, 0, 0, 0)}, {0x52, TrxReg(4, 1)}, {0x53, 1}});
    uint8_t fifo[16];
    gs->ReadFifo(fifo, 1);
    gs->dump->AddVsyncPacket(1, false, &privileged_);
    EXPECT_TRUE(gs->dump->Close());
    const std::string name = gs->dump->GetFileName();
    gs->dump.reset();
    EXPECT_EQ(name, base + container.ending);
    return name;
  }

  GSScratchDirectory dir;
  Bytes recorded_state;
};

TEST_F(GSDumpFiles, RecordedStreamReadsBackWithHeaderStateAndEveryPacket)
{
  const std::string raw = Record(kContainers[0]);
  Error error;
  const std::unique_ptr<GSDumpFile> file = Parse(raw, &error);
  ASSERT_TRUE(file) << error.description;
  EXPECT_EQ(file->GetSerial(), "SLUS_299.17");
  EXPECT_EQ(file->GetCRC(), 0xCAFEF00Du);
  EXPECT_EQ(file->GetStateData(), recorded_state);
  ASSERT_EQ(file->GetRegsData().size(), sizeof(GSPrivilegedRegs));

  // Header: marker, block size, then version 9, state size, serial at 36, CRC and the 2 x 2
  // preview right after the serial.
  const Bytes bytes = ReadBytes(raw);
  uint32_t words[11];
  std::memcpy(words, bytes.data(), sizeof(words));
  EXPECT_EQ(words[0], 0xFFFFFFFFu);
  EXPECT_EQ(words[1], 36u + 11u + 16u);
  EXPECT_EQ(words[2], 9u);
  EXPECT_EQ(words[3], static_cast<uint32_t>(kGSStateBlockSize));
  EXPECT_EQ(words[4], 36u);
  EXPECT_EQ(words[5], 11u);
  EXPECT_EQ(words[6], 0xCAFEF00Du);
  EXPECT_EQ(words[7], 2u);
  EXPECT_EQ(words[8], 2u);
  EXPECT_EQ(words[9], 47u);
  EXPECT_EQ(words[10], 16u);

  // Every walked packet as path 3, the read-back's quadword count, then registers and vsync.
  const std::vector<GSDumpFile::Packet>& packets = file->GetPackets();
  ASSERT_GE(packets.size(), 5u);
  size_t i = 0;
  uint32_t transferred = 0;
  for (; packets[i].type == GSDumpFormat::kTransfer; i++)
  {
    EXPECT_EQ(packets[i].path, 3);
    EXPECT_EQ(packets[i].length % 16, 0u);
    transferred += packets[i].length;
  }
  EXPECT_GT(transferred, 8u * 8 * 4);
  ASSERT_EQ(packets.size(), i + 3);
  EXPECT_EQ(packets[i].type, GSDumpFormat::kReadFifo);
  EXPECT_EQ(packets[i].length, 4u);
  EXPECT_EQ(packets[i].data[0], 1);
  EXPECT_EQ(packets[i + 1].type, GSDumpFormat::kRegisters);
  uint64_t siglblid;
  std::memcpy(&siglblid, packets[i + 1].data + offsetof(GSPrivilegedRegs, SIGLBLID), 8);
  EXPECT_EQ(siglblid, 0x1122334455667788ull);
  EXPECT_EQ(packets[i + 2].type, GSDumpFormat::kVsync);
  EXPECT_EQ(packets[i + 2].data[0], 1);
  EXPECT_EQ(packets[i + 2].path, GSDumpFormat::kNoPath);
}

TEST_F(GSDumpFiles, CompressedDumpsHoldTheRawStreamAsTheToolsReadIt)
{
  const std::string raw = Record(kContainers[0]);
  const std::string xz = Record(kContainers[1]);
  const std::string zst = Record(kContainers[2]);
  const std::string raw_bytes = GSScratchDirectory::Read(raw);

  const ToolResult xz_out = RunTool("xz -dc '" + xz + "'");
  EXPECT_EQ(xz_out.status, 0);
  EXPECT_TRUE(xz_out.output == raw_bytes);
  const ToolResult zst_out = RunTool("zstd -q -dc '" + zst + "'");
  EXPECT_EQ(zst_out.status, 0);
  EXPECT_TRUE(zst_out.output == raw_bytes);

  Error error;
  const std::unique_ptr<GSDumpFile> reference = Parse(raw, &error);
  ASSERT_TRUE(reference) << error.description;
  for (const std::string& path : {xz, zst})
  {
    SCOPED_TRACE(path);
    const std::unique_ptr<GSDumpFile> file = Parse(path, &error);
    ASSERT_TRUE(file) << error.description;
    EXPECT_TRUE(ContentsOf(*file) == ContentsOf(*reference));
  }
}

TEST_F(GSDumpFiles, FilesTheToolsMakeFromARawDumpReadTheSame)
{
  const std::string raw = Record(kContainers[0]);
  Error error;
  const std::unique_ptr<GSDumpFile> reference = Parse(raw, &error);
  ASSERT_TRUE(reference) << error.description;

  const std::string q = "'" + raw + "'";
  const struct
  {
    std::string command;
    std::string file;
  } made[] = {
    {"xz -c " + q, dir.File("tool.gs.xz")},
    // Many small blocks, so the reader walks the index block by block.
    {"xz -T2 --block-size=65536 -c " + q, dir.File("blocks.gs.xz")},
    // Two streams, one after the other.
    {"(head -c 100000 " + q + " | xz -c; tail -c +100001 " + q + " | xz -c)", dir.File("streams.gs.xz")},
    {"zstd -q -c " + q, dir.File("tool.gs.zst")},
    // Two frames, one after the other.
    {"(head -c 100000 " + q + " | zstd -q -c; tail -c +100001 " + q + " | zstd -q -c)", dir.File("frames.gs.zst")},
  };
  for (const auto& m : made)
  {
    SCOPED_TRACE(m.command);
    ASSERT_EQ(RunTool(m.command + " > '" + m.file + "'").status, 0);
    const std::unique_ptr<GSDumpFile> file = Parse(m.file, &error);
    ASSERT_TRUE(file) << error.description;
    EXPECT_TRUE(ContentsOf(*file) == ContentsOf(*reference));
  }
}

// ---- Streams built byte by byte --------------------------------------------------------------

struct StreamParts
{
  uint32_t first = GSDumpFormat::kMarker;
  std::string serial = "SLUS_299.17";
  uint32_t serial_offset = 36;
  uint32_t header_block_extra = 0; // bytes of the header block beyond 36 + serial
  uint32_t header_block_cut = 0;   // bytes the header block is shorter than 36 + serial
  uint32_t state_size = 16;
  uint32_t state_delivered = 16;
  uint32_t regs_delivered = 8192;
  Bytes packets;
  size_t cut_to = SIZE_MAX; // the whole stream cut to this many bytes
};

Bytes BuildStream(const StreamParts& s)
{
  Bytes out;
  Put32(out, s.first);
  if (s.first != GSDumpFormat::kMarker)
  {
    Put32(out, s.state_size);
  }
  else
  {
    const uint32_t block = 36 + static_cast<uint32_t>(s.serial.size()) + s.header_block_extra - s.header_block_cut;
    Put32(out, block);
    Bytes header;
    for (uint32_t v : {9u, s.state_size, s.serial_offset, static_cast<uint32_t>(s.serial.size()), 0x5EEDu, 0u, 0u,
                       36u + static_cast<uint32_t>(s.serial.size()), 0u})
      Put32(header, v);
    header.insert(header.end(), s.serial.begin(), s.serial.end());
    header.resize(block);
    out.insert(out.end(), header.begin(), header.end());
  }
  for (uint32_t i = 0; i < s.state_delivered; i++)
    out.push_back(static_cast<uint8_t>(i));
  out.resize(out.size() + s.regs_delivered, 0xAB);
  out.insert(out.end(), s.packets.begin(), s.packets.end());
  out.resize(std::min(out.size(), s.cut_to));
  return out;
}

Bytes Transfer(uint8_t path, uint32_t size, uint32_t delivered)
{
  Bytes p{GSDumpFormat::kTransfer, path};
  Put32(p, size);
  p.resize(p.size() + delivered, 0x5A);
  return p;
}

Bytes Join(std::initializer_list<Bytes> parts)
{
  Bytes out;
  for (const Bytes& p : parts)
    out.insert(out.end(), p.begin(), p.end());
  return out;
}

struct StreamCase
{
  const char* name;
  std::function<void(StreamParts&)> change;
  const char* error;     // null: the stream reads
  size_t packets;        // when it reads
};

const Bytes kVsync{GSDumpFormat::kVsync, 0};
const Bytes kFifo{GSDumpFormat::kReadFifo, 2, 0, 0, 0};

const StreamCase kStreamCases[] = {
  {"header, state and registers with no packets", [](StreamParts&) {}, nullptr, 0},
  {"old format without header block", [](StreamParts& s) { s.first = 0x1234; }, nullptr, 0},
  {"every packet type", [](StreamParts& s) {
     Bytes regs{GSDumpFormat::kRegisters};
     regs.resize(1 + 8192, 1);
     s.packets = Join({Transfer(3, 32, 32), kFifo, regs, kVsync});
   }, nullptr, 4},
  {"transfer of 0 bytes", [](StreamParts& s) { s.packets = Join({Transfer(1, 0, 0), kVsync}); }, nullptr, 2},
  {"serial of size 0 with any offset", [](StreamParts& s) { s.serial.clear(), s.serial_offset = 0xFFFFFFF0; },
   nullptr, 0},
  {"truncated last transfer is dropped", [](StreamParts& s) { s.packets = Join({kVsync, Transfer(3, 64, 63)}); },
   nullptr, 1},
  {"truncated last registers packet is dropped", [](StreamParts& s) {
     s.packets = Join({kVsync, Bytes{GSDumpFormat::kRegisters, 0, 0}});
   }, nullptr, 1},
  {"seven bytes", [](StreamParts& s) { s.cut_to = 7; },
   "Failed to read header.", 0},
  {"header block shorter than its size", [](StreamParts& s) { s.state_size = 0x100, s.first = 0x77, s.state_delivered = 0x80, s.regs_delivered = 0; },
   "Failed to read state data.", 0},
  {"header block of 35 bytes", [](StreamParts& s) { s.serial.clear(), s.header_block_cut = 1; },
   "GSDump header is corrupted.", 0},
  {"serial past the header block", [](StreamParts& s) { s.serial_offset = 40; },
   "GSDump header is corrupted.", 0},
  {"serial offset beyond the block", [](StreamParts& s) { s.serial_offset = 0x1000; },
   "GSDump header is corrupted.", 0},
  {"serial offset and size wrapping", [](StreamParts& s) { s.serial_offset = 0xFFFFFFF8; },
   "GSDump header is corrupted.", 0},
  {"state shorter than its size", [](StreamParts& s) { s.state_delivered = 15, s.regs_delivered = 0; },
   "Failed to read real state data", 0},
  {"state size far beyond the file", [](StreamParts& s) { s.state_size = 0xFFFFFFF0; },
   "Failed to read real state data", 0},
  {"registers cut short", [](StreamParts& s) { s.regs_delivered = 8191; }, "Failed to read regs data.", 0},
  {"packet type 4", [](StreamParts& s) { s.packets = Join({kVsync, Bytes{4, 0, 0, 0, 0}}); },
   "Unknown packet type 4", 0},
  {"transfer of the type byte alone", [](StreamParts& s) { s.packets = Join({kVsync, Bytes{0}}); },
   "Failed to read byte.", 0},
  {"transfer size cut short", [](StreamParts& s) { s.packets = Join({kVsync, Bytes{0, 3, 1, 0, 0}}); },
   "Failed to read word.", 0},
};

TEST(GSDumpStreams, ReaderAcceptsOrRefusesEachStream)
{
  GSScratchDirectory dir;
  for (const StreamCase& c : kStreamCases)
  {
    SCOPED_TRACE(c.name);
    StreamParts parts;
    c.change(parts);
    const std::string path = dir.File("case.gs");
    WriteBytes(path, BuildStream(parts));
    Error error;
    const std::unique_ptr<GSDumpFile> file = Parse(path, &error);
    if (!c.error)
    {
      ASSERT_TRUE(file) << error.description;
      EXPECT_EQ(file->GetPackets().size(), c.packets);
      EXPECT_EQ(file->GetStateData().size(), parts.state_size);
      EXPECT_EQ(file->GetRegsData(), Bytes(8192, 0xAB));
    }
    else
    {
      EXPECT_FALSE(file);
      EXPECT_EQ(error.description, c.error);
    }
  }
}

TEST(GSDumpStreams, OldFormatTakesTheFirstWordAsCrcAndHasNoSerial)
{
  GSScratchDirectory dir;
  StreamParts parts;
  parts.first = 0x00C0FFEE;
  parts.packets = Join({Transfer(0, 16, 16), kVsync});
  WriteBytes(dir.File("old.gs"), BuildStream(parts));
  Error error;
  const std::unique_ptr<GSDumpFile> file = Parse(dir.File("old.gs"), &error);
  ASSERT_TRUE(file) << error.description;
  EXPECT_EQ(file->GetCRC(), 0x00C0FFEEu);
  EXPECT_EQ(file->GetSerial(), "");
  EXPECT_EQ(file->GetStateData().size(), 16u);
  ASSERT_EQ(file->GetPackets().size(), 2u);
  EXPECT_EQ(file->GetPackets()[0].path, 0);
  EXPECT_EQ(file->GetPackets()[0].length, 16u);
  EXPECT_EQ(file->GetPackets()[0].data[0], 0x5A);
}

TEST(GSDumpStreams, ContainerIsChosenByTheLastEnding)
{
  GSScratchDirectory dir;
  StreamParts parts;
  const std::string raw = dir.File("d.gs");
  WriteBytes(raw, BuildStream(parts));
  ASSERT_EQ(RunTool("xz -c '" + raw + "' > '" + dir.File("D.GS.XZ") + "'").status, 0);
  ASSERT_EQ(RunTool("cp '" + dir.File("D.GS.XZ") + "' '" + dir.File("d.gs.xz.bak") + "'").status, 0);
  ASSERT_EQ(RunTool("zstd -q -c '" + raw + "' > '" + dir.File("d.gs.ZST") + "'").status, 0);

  Error error;
  std::unique_ptr<GSDumpFile> f = GSDumpFile::OpenByExtension(dir.File("D.GS.XZ").c_str(), &error);
  EXPECT_TRUE(dynamic_cast<GSDumpLzma*>(f.get()));
  f = GSDumpFile::OpenByExtension(dir.File("d.gs.ZST").c_str(), &error);
  EXPECT_TRUE(dynamic_cast<GSDumpDecompressZst*>(f.get()));
  f = GSDumpFile::OpenByExtension(dir.File("d.gs.xz.bak").c_str(), &error);
  EXPECT_TRUE(dynamic_cast<GSDumpRaw*>(f.get()));
  // Read as a raw stream, the xz bytes are no dump.
  EXPECT_FALSE(f->ParseDump(&error));

  EXPECT_FALSE(GSDumpFile::OpenByExtension(dir.File("missing.gs").c_str(), &error));
  EXPECT_FALSE(error.description.empty());
}

// Whichever container the name picks, a FIFO is refused at once instead of holding the open.
TEST(GSDumpStreams, ADumpThatIsAFifoIsRefusedAtOnce)
{
  GSScratchDirectory dir;
  for (const char* name : {"pipe.gs", "pipe.gs.xz", "pipe.gs.zst"})
  {
    SCOPED_TRACE(name);
    const UnwrittenFifo fifo(dir.File(name));
    Error error;
    std::unique_ptr<GSDumpFile> file;
    EXPECT_TRUE(fifo.ReturnsAlone([&] { file = GSDumpFile::OpenByExtension(fifo.Path().c_str(), &error); }));
    EXPECT_FALSE(file);
    EXPECT_EQ(error.description, "Not a regular file.");
  }
}

TEST(GSDumpStreams, DamagedCompressedDumpsAreRefused)
{
  GSScratchDirectory dir;
  StreamParts parts;
  parts.state_size = parts.state_delivered = 200000; // several zstd and xz blocks of data
  parts.packets = Join({Transfer(3, 4096, 4096), kVsync});
  const std::string raw = dir.File("d.gs");
  WriteBytes(raw, BuildStream(parts));
  ASSERT_EQ(RunTool("xz -c '" + raw + "' > '" + dir.File("d.gs.xz") + "'").status, 0);
  ASSERT_EQ(RunTool("zstd -q -c '" + raw + "' > '" + dir.File("d.gs.zst") + "'").status, 0);
  const Bytes xz = ReadBytes(dir.File("d.gs.xz"));
  const Bytes zst = ReadBytes(dir.File("d.gs.zst"));

  const auto refused = [&](const char* name, const Bytes& bytes) {
    SCOPED_TRACE(name);
    WriteBytes(dir.File(name), bytes);
    Error error;
    EXPECT_FALSE(Parse(dir.File(name), &error));
    EXPECT_FALSE(error.description.empty());
    return error.description;
  };

  // Without its end the xz file has no index to read.
  const std::string no_index = refused("cut.gs.xz", Bytes(xz.begin(), xz.end() - 12));
  EXPECT_EQ(no_index.rfind("Xzs_ReadBackward() failed: ", 0), 0u) << no_index;
  Bytes flipped = xz;
  flipped[flipped.size() / 2] ^= 0x40;
  refused("flipped.gs.xz", flipped);

  refused("cut.gs.zst", Bytes(zst.begin(), zst.end() - 7));
  flipped = zst;
  flipped[flipped.size() / 2] ^= 0x40;
  refused("flipped.gs.zst", flipped);
  Bytes trailing = zst;
  trailing.insert(trailing.end(), {1, 2, 3, 4, 5, 6, 7, 8});
  refused("trailing.gs.zst", trailing);
}

// The xz file with the index of its one stream written anew, every block claiming `decoded`
// bytes; the blocks stay as the tool wrote them.
Bytes WithDecodedSizeClaim(const Bytes& xz, uint64_t decoded)
{
  lzma_stream_flags footer;
  EXPECT_EQ(lzma_stream_footer_decode(&footer, xz.data() + xz.size() - LZMA_STREAM_HEADER_SIZE), LZMA_OK);
  const size_t index_start = xz.size() - LZMA_STREAM_HEADER_SIZE - static_cast<size_t>(footer.backward_size);
  lzma_index* index = nullptr;
  uint64_t memory_limit = UINT64_MAX;
  size_t in_pos = index_start;
  EXPECT_EQ(lzma_index_buffer_decode(&index, &memory_limit, nullptr, xz.data(), &in_pos,
                                     xz.size() - LZMA_STREAM_HEADER_SIZE),
            LZMA_OK);
  lzma_index* claimed = lzma_index_init(nullptr);
  lzma_index_iter iter;
  lzma_index_iter_init(&iter, index);
  while (!lzma_index_iter_next(&iter, LZMA_INDEX_ITER_BLOCK))
    EXPECT_EQ(lzma_index_append(claimed, nullptr, iter.block.unpadded_size, decoded), LZMA_OK);

  Bytes out(xz.begin(), xz.begin() + static_cast<std::ptrdiff_t>(index_start));
  out.resize(index_start + lzma_index_size(claimed) + LZMA_STREAM_HEADER_SIZE);
  size_t out_pos = index_start;
  EXPECT_EQ(lzma_index_buffer_encode(claimed, out.data(), &out_pos, out.size()), LZMA_OK);
  footer.backward_size = lzma_index_size(claimed);
  EXPECT_EQ(lzma_stream_footer_encode(&footer, out.data() + out_pos), LZMA_OK);
  lzma_index_end(index, nullptr);
  lzma_index_end(claimed, nullptr);
  return out;
}

// The index is outside input like the blocks: a size it claims must be one the block's packed
// bytes can give, and the block must decode to exactly that size.
TEST(GSDumpStreams, XzIndexSizesMustFitTheirBlocks)
{
  GSScratchDirectory dir;
  const Bytes raw = BuildStream(StreamParts{}); // about 8 KiB that xz packs into about 180 bytes
  WriteBytes(dir.File("d.gs"), raw);
  ASSERT_EQ(RunTool("xz -c '" + dir.File("d.gs") + "' > '" + dir.File("d.gs.xz") + "'").status, 0);
  const Bytes xz = ReadBytes(dir.File("d.gs.xz"));
  ASSERT_LT(xz.size(), 256u);

  const struct
  {
    const char* name;
    uint64_t claim;
    const char* error; // null: the dump reads
  } kCases[] = {
    {"the decoded size", raw.size(), nullptr},
    {"1 TiB", uint64_t{1} << 40, "Xzs_ReadBackward() failed: 9."},
    {"3 GiB", uint64_t{3} << 30, "Xzs_ReadBackward() failed: 9."},
    {"one byte more than decoded", raw.size() + 1, "Failed to read header."},
    {"one byte less than decoded", raw.size() - 1, "Failed to read header."},
  };
  for (const auto& c : kCases)
  {
    SCOPED_TRACE(c.name);
    WriteBytes(dir.File("claim.gs.xz"), WithDecodedSizeClaim(xz, c.claim));
    Error error;
    const std::unique_ptr<GSDumpFile> file = Parse(dir.File("claim.gs.xz"), &error);
    if (!c.error)
    {
      ASSERT_TRUE(file) << error.description;
      EXPECT_EQ(file->GetRegsData(), Bytes(8192, 0xAB));
    }
    else
    {
      EXPECT_FALSE(file);
      EXPECT_EQ(error.description, c.error);
    }
  }
}

// ---- Writers ---------------------------------------------------------------------------------

TEST(GSDumpWriters, DumpEndsAfterTheRequestedFieldsOnAnEvenFieldCount)
{
  // The renderer's countdown: the dump starts with N fields requested; each later field gets a
  // vsync, marked last once the countdown has reached 0.
  GSScratchDirectory dir;
  for (const auto& [requested, vsyncs] : {std::pair{1, 4}, {2, 6}, {3, 6}, {4, 8}})
  {
    SCOPED_TRACE(requested);
    GSPrivilegedRegs regs{};
    Bytes state(16);
    const GSFreezeData freeze{16, state.data()};
    std::unique_ptr<GSDumpBase> dump =
      GSDumpBase::CreateUncompressed(dir.File("count"), "", 0, 0, 0, nullptr, freeze, regs);
    int frames = requested;
    int fields = 0;
    for (bool done = false; !done && fields < 100; fields++)
    {
      done = dump->AddVsyncPacket(0, frames == 0, &regs);
      if (!done && frames != 0)
        frames--;
    }
    EXPECT_TRUE(dump->Close());
    EXPECT_EQ(fields, vsyncs);
    Error error;
    const std::unique_ptr<GSDumpFile> file = Parse(dir.File("count.gs"), &error);
    ASSERT_TRUE(file) << error.description;
    EXPECT_EQ(file->GetPackets().size(), 2u * vsyncs);
  }
}

TEST(GSDumpWriters, ZstdFrameEndsWhenTheLastStepFlushedEverything)
{
  // Marker, block size, header and registers make exactly the 1 MiB step with this state, so
  // nothing is staged when the dump is closed.
  GSScratchDirectory dir;
  GSPrivilegedRegs regs{};
  const int32_t state_size = 0x100000 - 8 - 36 - 8192;
  Bytes state(state_size, 0x33);
  const GSFreezeData freeze{state_size, state.data()};
  std::unique_ptr<GSDumpBase> dump = GSDumpBase::CreateZst(dir.File("exact"), "", 0, 0, 0, nullptr, freeze, regs);
  EXPECT_TRUE(dump->Close());
  dump.reset();
  EXPECT_EQ(RunTool("zstd -q -t '" + dir.File("exact.gs.zst") + "'").status, 0);
  Error error;
  const std::unique_ptr<GSDumpFile> file = Parse(dir.File("exact.gs.zst"), &error);
  ASSERT_TRUE(file) << error.description;
  EXPECT_EQ(file->GetStateData(), state);
  EXPECT_TRUE(file->GetPackets().empty());
}

TEST(GSDumpWriters, FailedFileEndsTheDumpAsFailed)
{
  GSScratchDirectory dir;
  GSPrivilegedRegs regs{};
  Bytes big_state(kGSStateBlockSize);
  Bytes small_state(16);
  for (const Container& c : kContainers)
  {
    SCOPED_TRACE(c.ending);
    // No folder to create the file in: finished at the first field, never saved.
    std::unique_ptr<GSDumpBase> dump =
      c.create(dir.File("none/dump"), "", 0, 0, 0, nullptr, GSFreezeData{16, small_state.data()}, regs);
    EXPECT_TRUE(dump->HasFailed());
    EXPECT_TRUE(dump->AddVsyncPacket(0, false, &regs));
    EXPECT_FALSE(dump->Close());

    // A device that takes no byte: the failure shows at the latest when the dump is closed.
    std::filesystem::create_symlink("/dev/full", dir.File(std::string("full") + c.ending));
    dump = c.create(dir.File("full"), "", 0, 0, 0, nullptr, GSFreezeData{16, small_state.data()}, regs);
    dump->AddVsyncPacket(0, false, &regs);
    EXPECT_FALSE(dump->Close());
    EXPECT_TRUE(dump->HasFailed());
    std::filesystem::remove(dir.File(std::string("full") + c.ending));
  }

  // Written straight through, a large state fails while it is written; the next field ends it.
  std::filesystem::create_symlink("/dev/full", dir.File("large.gs"));
  std::unique_ptr<GSDumpBase> dump = GSDumpBase::CreateUncompressed(
    dir.File("large"), "", 0, 0, 0, nullptr, GSFreezeData{kGSStateBlockSize, big_state.data()}, regs);
  EXPECT_TRUE(dump->HasFailed());
  EXPECT_TRUE(dump->AddVsyncPacket(0, false, &regs));
  EXPECT_FALSE(dump->Close());
}

} // namespace
