#include "common/Image.h"

#include "common/FileSystem.h"
#include "common/ImageCodecs.h"
#include "common/Logger.h"
#include "common/Path.h"

#include <strings.h>

#include <string_view>
#include <utility>

const ImageFormatHandler g_ImageFormatHandlers[5] = {
  {"png", LoadPNGBuffer, SavePNGBuffer, LoadPNGStream, SavePNGStream},
  {"jpg", LoadJPEGBuffer, SaveJPEGBuffer, LoadJPEGStream, SaveJPEGStream},
  {"jpeg", LoadJPEGBuffer, SaveJPEGBuffer, LoadJPEGStream, SaveJPEGStream},
  {"webp", LoadWebPBuffer, SaveWebPBuffer, LoadWebPStream, SaveWebPStream},
  {"bmp", LoadBMPBuffer, SaveBMPBuffer, LoadBMPStream, SaveBMPStream},
};

namespace {

// The first row whose extension starts with the name's extension, ignoring case.
const ImageFormatHandler* FindHandler(const char* file_name)
{
  const std::string_view extension = Path::ExtensionOf(file_name);
  for (const ImageFormatHandler& handler : g_ImageFormatHandlers)
  {
    if (extension.empty() || strncasecmp(handler.extension, extension.data(), extension.size()) == 0)
      return &handler;
  }
  Logger::FormatAndWrite(3, 12, "Unknown extension '{}'", extension);
  return nullptr;
}

} // namespace

bool ImageSizeWithinLimit(uint64_t width, uint64_t height)
{
  return width <= kMaxImagePixels && height <= kMaxImagePixels && width * height <= kMaxImagePixels;
}

bool CheckImageSize(const char* codec, uint64_t width, uint64_t height)
{
  if (ImageSizeWithinLimit(width, height))
    return true;
  Logger::FormatAndWrite(3, 12, "{} dimensions too large: {}x{}", codec, width, height);
  return false;
}

bool LoadStreamThroughBuffer(RGBA8Image& image, std::FILE* file,
                             bool (*load_buffer)(RGBA8Image& image, const void* data, size_t size))
{
  const std::optional<std::vector<uint8_t>> bytes = FileSystem::LoadStreamBytes(file);
  return bytes.has_value() && load_buffer(image, bytes->data(), bytes->size());
}

bool WriteWholeBuffer(std::FILE* file, const void* data, size_t size)
{
  return std::fwrite(data, size, 1, file) == 1;
}

RGBA8Image::RGBA8Image() : m_width(0), m_height(0)
{
}

RGBA8Image::RGBA8Image(uint32_t width, uint32_t height, std::vector<uint32_t> pixels)
  : m_width(width), m_height(height), m_pixels(std::move(pixels))
{
}

RGBA8Image::RGBA8Image(const RGBA8Image& other) = default;
RGBA8Image::RGBA8Image(RGBA8Image&& other) noexcept = default;
RGBA8Image& RGBA8Image::operator=(const RGBA8Image& other) = default;
RGBA8Image& RGBA8Image::operator=(RGBA8Image&& other) noexcept = default;
RGBA8Image::~RGBA8Image() = default;

void RGBA8Image::TakePixels(uint32_t width, uint32_t height, std::vector<uint32_t> pixels)
{
  m_width = width;
  m_height = height;
  m_pixels = std::move(pixels);
}

bool RGBA8Image::LoadFile(const char* path)
{
  FileSystem::OwnedFile file = FileSystem::OpenOwnedReadableFile(path, FileSystem::ReadableKind::File, nullptr);
  return file && LoadStream(path, file.get());
}

bool RGBA8Image::LoadStream(const char* file_name, std::FILE* file)
{
  const ImageFormatHandler* handler = FindHandler(file_name);
  return handler && handler->load_stream(*this, file_name, file);
}

bool RGBA8Image::LoadMemory(const char* file_name, const void* data, size_t size)
{
  const ImageFormatHandler* handler = FindHandler(file_name);
  return handler && handler->load_buffer(*this, data, size);
}

bool RGBA8Image::SaveFile(const char* path, uint8_t quality) const
{
  FileSystem::OwnedFile file = FileSystem::OpenOwnedStdioFile(path, "wb", nullptr);
  if (!file)
    return false;
  if (SaveStream(path, file.get(), quality))
    return true;
  file.reset();
  FileSystem::DeleteFileAt(path, nullptr);
  return false;
}

bool RGBA8Image::SaveStream(const char* file_name, std::FILE* file, uint8_t quality) const
{
  const ImageFormatHandler* handler = FindHandler(file_name);
  if (!handler)
    return false;
  const bool saved = handler->save_stream(*this, file_name, file, quality);
  return std::fflush(file) == 0 && saved;
}
