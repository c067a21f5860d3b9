#include "vemux/CDVD/GzippedFileReader.h"

#include "common/Error.h"
#include "common/Logger.h"
#include "common/Path.h"
#include "common/TextUtil.h"
#include "vemux/CDVD/GzipIndex.h"
#include "vemux/Config/EmuFolders.h"
#include "vemux/Config/HostSettings.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr std::string_view kFileToken = "$(f)";
constexpr uint32_t kDiscardBytes = 0x8000;

} // namespace

GzippedFileReader::GzippedFileReader()
  : m_stream(std::make_unique<z_stream_s>()), m_input(std::make_unique<uint8_t[]>(kGzipInputBytes)),
    m_discard(std::make_unique<uint8_t[]>(kDiscardBytes))
{
}

GzippedFileReader::~GzippedFileReader()
{
  CancelAndWait();
  EndStream();
}

std::optional<std::string> GzippedFileReader::IndexFileName(std::string_view image_path,
                                                            std::string_view index_template, Error* error)
{
  const std::string_view name_template = TextUtil::TrimView(index_template);
  const size_t first = name_template.find(kFileToken);
  if (name_template.size() < 4 || first == std::string_view::npos || first != name_template.rfind(kFileToken) ||
      name_template.ends_with(kFileToken))
  {
    Error::ReportText(error, fmt::format("Invalid {} template '{}'.\nTemplate must contain exactly one '%s' and "
                                         "must not end with it. Aborting.",
                                         "gzip index", name_template));
    return std::nullopt;
  }
  std::string image;
  if (first != 0)
    image = Path::FileNamePart(image_path);
  else
    image = Path::HasAbsoluteRoot(image_path) ? std::string(image_path) : Path::ResolveFullPath(image_path);
  std::string name(name_template);
  name.replace(first, kFileToken.size(), image);
  if (!Path::HasAbsoluteRoot(name))
    name = Path::Join(EmuFolders::DataRoot, name);
  return name;
}

bool GzippedFileReader::OpenImage(std::string path, Error* error)
{
  Close();
  m_filename = std::move(path);
  m_file = FileSystem::OpenOwnedReadableFile(m_filename.c_str(), FileSystem::ReadableKind::FileOrBlockDevice, error);
  if (!m_file)
    return false;
  if (LoadOrBuildIndex(error))
    return true;
  Close();
  return false;
}

bool GzippedFileReader::LoadOrBuildIndex(Error* error)
{
  const std::string index_template =
    Host::ReadBaseStringSetting("EmuCore", "GzipIsoIndexTemplate", "$(f).pindex.tmp");
  const std::optional<std::string> index_path = IndexFileName(m_filename, index_template, error);
  if (!index_path)
    return false;

  if (const std::optional<GzipImageEnd> image_end = GzipReadImageEnd(m_file.get()))
  {
    if (std::optional<GzipAccessIndex> loaded = GzipLoadIndex(*index_path, *image_end))
    {
      m_index = std::make_unique<GzipAccessIndex>(std::move(*loaded));
      return true;
    }
  }

  LogWarning("This may take a while (but only once). Scanning compressed file to generate a quick access index...");
  const int64_t position = FileSystem::TellFile64(m_file.get());
  int code = Z_OK;
  std::optional<GzipAccessIndex> built = GzipBuildIndex(m_file.get(), &code);
  if (!built)
  {
    Error::ReportText(error, fmt::format("ERROR ({}): Index could not be generated for file '{}'", code, m_filename));
    return false;
  }
  FileSystem::SeekFile64(m_file.get(), position, SEEK_SET);
  m_index = std::make_unique<GzipAccessIndex>(std::move(*built));
  GzipSaveIndex(*index_path, *m_index);
  return true;
}

ThreadedFileReader::Chunk GzippedFileReader::LocateChunk(uint64_t offset)
{
  if (!m_index || offset >= static_cast<uint64_t>(m_index->uncompressed_size))
    return {-1, 0, 0};
  const uint64_t span = static_cast<uint64_t>(m_index->span);
  const uint64_t id = offset / span;
  return {static_cast<int64_t>(id), id * span, static_cast<uint32_t>(span)};
}

int GzippedFileReader::LoadChunk(void* destination, int64_t chunk_id)
{
  if (chunk_id < 0 || !m_index)
    return -1;
  const int64_t offset = chunk_id * m_index->span;
  const int64_t length = std::min<int64_t>(m_index->uncompressed_size - offset, m_index->span);
  if (length <= 0)
    return 0;
  return Extract(static_cast<uint8_t*>(destination), offset, static_cast<int32_t>(length));
}

void GzippedFileReader::EndStream()
{
  if (m_live)
    inflateEnd(m_stream.get());
  m_live = false;
}

int GzippedFileReader::Extract(uint8_t* destination, int64_t offset, int32_t length)
{
  z_stream_s& stream = *m_stream;
  int64_t skip = 0;
  if (m_live && m_live_position == offset)
  {
    // Sequential reads continue the stream where the last chunk ended.
    if (FileSystem::SeekFile64(m_file.get(), m_saved_position, SEEK_SET) != 0)
    {
      EndStream();
      return Z_ERRNO;
    }
  }
  else
  {
    EndStream();
    m_live_position = offset;
    const GzipAccessPoint* point = nullptr;
    for (const GzipAccessPoint& candidate : m_index->points)
    {
      if (candidate.out > offset)
        break;
      point = &candidate;
    }
    if (!point)
      return Z_DATA_ERROR;

    std::memset(&stream, 0, sizeof(stream));
    const int status = inflateInit2(&stream, -15);
    if (status != Z_OK)
      return status;
    // From here the stream is open; m_live marks that until it ends.
    m_live = true;
    const int32_t bits = point->bits;
    if (FileSystem::SeekFile64(m_file.get(), point->in - (bits ? 1 : 0), SEEK_SET) != 0)
    {
      EndStream();
      return Z_ERRNO;
    }
    if (bits)
    {
      const int byte = std::fgetc(m_file.get());
      if (byte == EOF)
      {
        const bool failed = std::ferror(m_file.get());
        EndStream();
        return failed ? Z_ERRNO : Z_DATA_ERROR;
      }
      inflatePrime(&stream, bits, byte >> (8 - bits));
    }
    inflateSetDictionary(&stream, point->window, kGzipWindowBytes);
    skip = offset - point->out;
  }
  stream.avail_in = 0;

  bool ended = false;
  // Inflates into `out` until `bytes` are produced or the stream ends; the bytes produced, or a
  // negative zlib code.
  const auto inflate_into = [&](uint8_t* out, uint32_t bytes) -> int64_t {
    stream.next_out = out;
    stream.avail_out = bytes;
    while (stream.avail_out != 0)
    {
      if (stream.avail_in == 0)
      {
        m_saved_position = FileSystem::TellFile64(m_file.get());
        const size_t got = std::fread(m_input.get(), 1, kGzipInputBytes, m_file.get());
        if (std::ferror(m_file.get()))
          return Z_ERRNO;
        if (got == 0)
          return Z_DATA_ERROR;
        stream.next_in = m_input.get();
        stream.avail_in = static_cast<uInt>(got);
      }
      const uInt before = stream.avail_in;
      int status = inflate(&stream, Z_NO_FLUSH);
      m_saved_position += before - stream.avail_in;
      if (status == Z_NEED_DICT || status == Z_BUF_ERROR)
        status = Z_DATA_ERROR;
      if (status == Z_DATA_ERROR || status == Z_MEM_ERROR || status == Z_STREAM_ERROR)
        return status;
      if (status == Z_STREAM_END)
      {
        ended = true;
        break;
      }
    }
    return int64_t(bytes) - stream.avail_out;
  };

  while (skip > 0)
  {
    const uint32_t step = static_cast<uint32_t>(std::min<int64_t>(skip, kDiscardBytes));
    const int64_t produced = inflate_into(m_discard.get(), step);
    if (produced < 0 || ended)
    {
      EndStream();
      return produced < 0 ? static_cast<int>(produced) : 0;
    }
    skip -= step;
  }

  const int64_t produced = inflate_into(destination, static_cast<uint32_t>(length));
  if (produced < 0 || produced != length || ended)
  {
    EndStream();
    return static_cast<int>(produced);
  }
  m_live_position += length;
  return length;
}

int GzippedFileReader::CountBlocks()
{
  if (!m_index || m_block_size == 0)
    return 0;
  return static_cast<int>((m_index->uncompressed_size + m_block_size - 1) / m_block_size);
}

void GzippedFileReader::CloseImage()
{
  EndStream();
  m_live_position = 0;
  m_saved_position = 0;
  m_file.reset();
  m_index.reset();
}
