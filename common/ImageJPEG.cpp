#include "common/Image.h"
#include "common/ImageCodecs.h"
#include "common/Jmpctx.h"
#include "common/Logger.h"

#include <cstdio>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include <algorithm>
#include <vector>

// libjpeg reports fatal errors through error_exit, which must not return. Ours logs the message
// and jumps back to the save point in LoadJPEG or SaveJPEG. The frames the jump abandons (libjpeg's,
// the source and destination callbacks, DecodeJPEG and EncodeJPEG) hold nothing with a destructor:
// every buffer they use is owned by the frame that holds the save point.

static_assert(JPEG_LIB_VERSION == 62, "the decoder and encoder are created with interface version 62");

namespace {

constexpr size_t kStreamBufferSize = 16384;

struct JPEGErrorHandler
{
  jpeg_error_mgr manager; // first, so that the library's pointer to it leads to the whole record
  jmpctx jump;
};

[[noreturn]] void ExitWithError(j_common_ptr cinfo)
{
  JPEGErrorHandler* handler = reinterpret_cast<JPEGErrorHandler*>(cinfo->err);
  {
    char message[JMSG_LENGTH_MAX];
    cinfo->err->format_message(cinfo, message);
    Logger::FormatAndWrite(3, 12, "libjpeg fatal error: {}", static_cast<const char*>(message));
  }
  jmpctx_resume(&handler->jump, 1);
}

void InstallErrorHandler(JPEGErrorHandler* handler)
{
  jpeg_std_error(&handler->manager);
  handler->manager.error_exit = ExitWithError;
}

// Reading from a FILE*. At the end of the file it supplies end-of-image markers, so a file cut
// short ends the picture instead of failing the read.
struct StreamSource
{
  jpeg_source_mgr manager; // first, see JPEGErrorHandler
  std::FILE* file;
  JOCTET* buffer;
  bool at_end;
};

void SourceNothing(j_decompress_ptr)
{
}

boolean FillFromStream(j_decompress_ptr cinfo)
{
  StreamSource* source = reinterpret_cast<StreamSource*>(cinfo->src);
  size_t got = 0;
  if (!source->at_end)
  {
    got = std::fread(source->buffer, 1, kStreamBufferSize, source->file);
    if (std::feof(source->file) || got == 0)
      source->at_end = true;
  }
  if (got == 0)
  {
    source->buffer[0] = 0xFF;
    source->buffer[1] = JPEG_EOI;
    got = 2;
  }
  source->manager.next_input_byte = source->buffer;
  source->manager.bytes_in_buffer = got;
  return TRUE;
}

void SkipInStream(j_decompress_ptr cinfo, long count)
{
  StreamSource* source = reinterpret_cast<StreamSource*>(cinfo->src);
  if (count <= 0)
    return;
  const size_t wanted = static_cast<size_t>(count);
  if (wanted <= source->manager.bytes_in_buffer)
  {
    source->manager.next_input_byte += wanted;
    source->manager.bytes_in_buffer -= wanted;
    return;
  }
  const long rest = static_cast<long>(wanted - source->manager.bytes_in_buffer);
  source->manager.bytes_in_buffer = 0;
  if (std::fseek(source->file, rest, SEEK_CUR) != 0)
    source->at_end = true;
}

struct JPEGDecompressor
{
  jpeg_decompress_struct cinfo;
  JPEGErrorHandler error;
};

// Runs under the save point of LoadJPEG. `source` null means the memory buffer.
bool DecodeJPEG(JPEGDecompressor* d, RGBA8Image& image, const uint8_t* data, size_t size, jpeg_source_mgr* source,
                std::vector<uint8_t>* row)
{
  InstallErrorHandler(&d->error);
  d->cinfo.err = &d->error.manager;
  jpeg_CreateDecompress(&d->cinfo, JPEG_LIB_VERSION, sizeof(jpeg_decompress_struct));
  if (source)
    d->cinfo.src = source;
  else
    jpeg_mem_src(&d->cinfo, data, static_cast<unsigned long>(size));

  const int header = jpeg_read_header(&d->cinfo, TRUE);
  if (header != JPEG_HEADER_OK)
  {
    Logger::FormatAndWrite(3, 12, "jpeg_read_header() returned {}", header);
    return false;
  }
  const uint32_t width = d->cinfo.image_width, height = d->cinfo.image_height;
  const int components = d->cinfo.num_components;
  if (width == 0 || height == 0 || components < 3)
  {
    Logger::FormatAndWrite(3, 12, "Invalid image dimensions: {}x{}x{}", width, height, components);
    return false;
  }
  if (!CheckImageSize("JPEG", width, height))
    return false;

  d->cinfo.out_color_space = JCS_RGB;
  d->cinfo.out_color_components = 3;
  if (!jpeg_start_decompress(&d->cinfo))
  {
    Logger::FormatAndWrite(3, 12, "jpeg_start_decompress() returned failure");
    return false;
  }

  image.TakePixels(width, height, std::vector<uint32_t>(size_t(width) * height, 0));
  row->resize(size_t(width) * 3);
  uint32_t* pixels = image.GetPixels().data();
  for (uint32_t y = 0; y < height; y++)
  {
    JSAMPROW line = row->data();
    if (jpeg_read_scanlines(&d->cinfo, &line, 1) != 1)
    {
      Logger::FormatAndWrite(3, 12, "jpeg_read_scanlines() failed at row {}", y);
      return false;
    }
    uint32_t* out = pixels + size_t(y) * width;
    for (uint32_t x = 0; x < width; x++)
    {
      const uint8_t* rgb = line + 3 * x;
      out[x] = rgb[0] | (rgb[1] << 8) | (rgb[2] << 16) | 0xFF000000u;
    }
  }
  jpeg_finish_decompress(&d->cinfo);
  return true;
}

bool LoadJPEG(RGBA8Image& image, const uint8_t* data, size_t size, jpeg_source_mgr* source)
{
  JPEGDecompressor decompressor{};
  std::vector<uint8_t> row;
  if (jmpctx_save(&decompressor.error.jump) != 0)
  {
    jpeg_destroy_decompress(&decompressor.cinfo);
    return false;
  }
  const bool ok = DecodeJPEG(&decompressor, image, data, size, source, &row);
  jpeg_destroy_decompress(&decompressor.cinfo);
  return ok;
}

// Writing to a FILE* through a fixed buffer; the first failed write is remembered.
struct StreamDestination
{
  jpeg_destination_mgr manager; // first, see JPEGErrorHandler
  std::FILE* file;
  JOCTET* buffer;
  bool write_failed;
};

void StartStream(j_compress_ptr cinfo)
{
  StreamDestination* dest = reinterpret_cast<StreamDestination*>(cinfo->dest);
  dest->manager.next_output_byte = dest->buffer;
  dest->manager.free_in_buffer = kStreamBufferSize;
}

boolean EmptyToStream(j_compress_ptr cinfo)
{
  StreamDestination* dest = reinterpret_cast<StreamDestination*>(cinfo->dest);
  if (!dest->write_failed && std::fwrite(dest->buffer, kStreamBufferSize, 1, dest->file) != 1)
    dest->write_failed = true;
  dest->manager.next_output_byte = dest->buffer;
  dest->manager.free_in_buffer = kStreamBufferSize;
  return TRUE;
}

void FinishStream(j_compress_ptr cinfo)
{
  StreamDestination* dest = reinterpret_cast<StreamDestination*>(cinfo->dest);
  const size_t used = kStreamBufferSize - dest->manager.free_in_buffer;
  if (used != 0 && !dest->write_failed && std::fwrite(dest->buffer, used, 1, dest->file) != 1)
    dest->write_failed = true;
}

// Writing into a byte vector that doubles whenever it fills up.
struct BufferDestination
{
  jpeg_destination_mgr manager; // first, see JPEGErrorHandler
  std::vector<uint8_t>* buffer;
  size_t initial_size;
};

void StartBuffer(j_compress_ptr cinfo)
{
  BufferDestination* dest = reinterpret_cast<BufferDestination*>(cinfo->dest);
  dest->buffer->resize(dest->initial_size);
  dest->manager.next_output_byte = dest->buffer->data();
  dest->manager.free_in_buffer = dest->buffer->size();
}

boolean GrowBuffer(j_compress_ptr cinfo)
{
  BufferDestination* dest = reinterpret_cast<BufferDestination*>(cinfo->dest);
  const size_t used = dest->buffer->size();
  dest->buffer->resize(used * 2);
  dest->manager.next_output_byte = dest->buffer->data() + used;
  dest->manager.free_in_buffer = dest->buffer->size() - used;
  return TRUE;
}

void FinishBuffer(j_compress_ptr cinfo)
{
  BufferDestination* dest = reinterpret_cast<BufferDestination*>(cinfo->dest);
  dest->buffer->resize(dest->buffer->size() - dest->manager.free_in_buffer);
}

struct JPEGCompressor
{
  jpeg_compress_struct cinfo;
  JPEGErrorHandler error;
};

// Runs under the save point of SaveJPEG.
bool EncodeJPEG(JPEGCompressor* c, const RGBA8Image& image, jpeg_destination_mgr* dest, uint8_t quality,
                std::vector<uint8_t>* row)
{
  InstallErrorHandler(&c->error);
  c->cinfo.err = &c->error.manager;
  jpeg_CreateCompress(&c->cinfo, JPEG_LIB_VERSION, sizeof(jpeg_compress_struct));
  c->cinfo.dest = dest;
  const uint32_t width = image.GetWidth(), height = image.GetHeight();
  c->cinfo.image_width = width;
  c->cinfo.image_height = height;
  c->cinfo.input_components = 3;
  c->cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c->cinfo);
  jpeg_set_quality(&c->cinfo, quality, TRUE);
  jpeg_start_compress(&c->cinfo, TRUE);

  row->resize(size_t(width) * 3);
  const uint32_t* pixels = image.GetPixels().data();
  for (uint32_t y = 0; y < height; y++)
  {
    const uint32_t* in = pixels + size_t(y) * width;
    JSAMPROW line = row->data();
    for (uint32_t x = 0; x < width; x++)
    {
      line[3 * x] = static_cast<JSAMPLE>(in[x]);
      line[3 * x + 1] = static_cast<JSAMPLE>(in[x] >> 8);
      line[3 * x + 2] = static_cast<JSAMPLE>(in[x] >> 16);
    }
    if (jpeg_write_scanlines(&c->cinfo, &line, 1) != 1)
    {
      Logger::FormatAndWrite(3, 12, "jpeg_write_scanlines() failed at row {}", y);
      return false;
    }
  }
  jpeg_finish_compress(&c->cinfo);
  return true;
}

bool SaveJPEG(const RGBA8Image& image, jpeg_destination_mgr* dest, uint8_t quality)
{
  JPEGCompressor compressor{};
  std::vector<uint8_t> row;
  if (jmpctx_save(&compressor.error.jump) != 0)
  {
    jpeg_destroy_compress(&compressor.cinfo);
    return false;
  }
  const bool ok = EncodeJPEG(&compressor, image, dest, quality, &row);
  jpeg_destroy_compress(&compressor.cinfo);
  return ok;
}

} // namespace

bool LoadJPEGBuffer(RGBA8Image& image, const void* data, size_t size)
{
  return LoadJPEG(image, static_cast<const uint8_t*>(data), size, nullptr);
}

bool LoadJPEGStream(RGBA8Image& image, const char*, std::FILE* file)
{
  std::vector<JOCTET> buffer(kStreamBufferSize);
  StreamSource source{};
  source.manager.init_source = SourceNothing;
  source.manager.fill_input_buffer = FillFromStream;
  source.manager.skip_input_data = SkipInStream;
  source.manager.resync_to_restart = jpeg_resync_to_restart;
  source.manager.term_source = SourceNothing;
  source.file = file;
  source.buffer = buffer.data();
  return LoadJPEG(image, nullptr, 0, &source.manager);
}

bool SaveJPEGBuffer(const RGBA8Image& image, std::vector<uint8_t>& buffer, uint8_t quality)
{
  BufferDestination dest{};
  dest.manager.init_destination = StartBuffer;
  dest.manager.empty_output_buffer = GrowBuffer;
  dest.manager.term_destination = FinishBuffer;
  dest.buffer = &buffer;
  // Never empty: libjpeg stores a byte before it asks for more room.
  dest.initial_size = std::max<size_t>(size_t(image.GetWidth()) * image.GetHeight() * 2, 1024);
  return SaveJPEG(image, &dest.manager, quality);
}

bool SaveJPEGStream(const RGBA8Image& image, const char*, std::FILE* file, uint8_t quality)
{
  std::vector<JOCTET> buffer(kStreamBufferSize);
  StreamDestination dest{};
  dest.manager.init_destination = StartStream;
  dest.manager.empty_output_buffer = EmptyToStream;
  dest.manager.term_destination = FinishStream;
  dest.file = file;
  dest.buffer = buffer.data();
  return SaveJPEG(image, &dest.manager, quality) && !dest.write_failed;
}
