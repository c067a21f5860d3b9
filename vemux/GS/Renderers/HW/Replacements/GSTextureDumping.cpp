#include "vemux/GS/Renderers/HW/Replacements/GSTextureReplacementsState.h"

#include "vemux/Config/EmuFolders.h"
#include "vemux/GS/Renderers/Common/GSRendererLinks.h"
#include "vemux/GS/Renderers/HW/GSRects.h"
#include "vemux/GS/Renderers/HW/TextureCache/GSUnswizzleScratch.h"

#include "common/FileSystem.h"
#include "common/Logger.h"
#include "common/Path.h"

#include <fmt/format.h>

#include <cstdlib>
#include <memory>
#include <mutex>

// Dumps of hashed textures as PNG files named as their replacements must be: the pixels are read
// on the GS owner thread and the file written on the replacement worker.

namespace GSTextureReplacements {
namespace {

constexpr LogColor kErrorColor = 12;

std::mutex s_dumped_names_mutex;
NameSet s_dumped_names;
// Dump folders that could not be made, each reported once.
std::unordered_set<std::string> s_failed_folders;

struct FreeDeleter
{
  void operator()(uint8_t* p) const { std::free(p); }
};
using PixelBuffer = std::unique_ptr<uint8_t, FreeDeleter>;

std::string DumpFileName(const TextureName& name)
{
  const unsigned long long tex0 = name.TEX0_hash, clut = name.CLUT_hash;
  const bool palette = name.HasPalette();
  std::string base;
  if (name.HasRegion())
  {
    base = palette ? fmt::format("{:x}-{:x}-r{}x{}-{:08x}", tex0, clut, name.region_width, name.region_height, name.bits)
                   : fmt::format("{:x}-r{}x{}-{:08x}", tex0, name.region_width, name.region_height, name.bits);
  }
  else
  {
    base = palette ? fmt::format("{:x}-{:x}-{:08x}", tex0, clut, name.bits) : fmt::format("{:x}-{:08x}", tex0, name.bits);
  }
  if (name.mip_level > 0)
    base += fmt::format("-mip{}", name.mip_level);
  return base + ".png";
}

// The serial's folder, its "dumps" and its "replacements"; a failure is reported once per folder.
bool MakeDumpFolders(const std::string& serial_folder, const std::string& dump_folder)
{
  if (FileSystem::IsDirectory(dump_folder.c_str()))
    return true;
  if (FileSystem::MakeDirectory(serial_folder.c_str(), false, nullptr) &&
      FileSystem::EnsureDirectory(dump_folder.c_str(), false, nullptr) &&
      FileSystem::EnsureDirectory(Path::Join(serial_folder, "replacements").c_str(), false, nullptr))
  {
    return true;
  }
  if (s_failed_folders.insert(dump_folder).second)
    LogError("Failed to create texture dump folder %s", dump_folder.c_str());
  return false;
}

} // namespace

void DumpTexture(const GSTextureCache::HashCacheKey& key, const GIFRegTEX0& TEX0, const GIFRegTEXA& TEXA,
                 GSTextureCache::SourceRegion region, GSLocalMemory& mem, uint32_t level)
{
  const TextureName name = TextureNameFromKey(key, level);
  {
    std::lock_guard lock(s_dumped_names_mutex);
    if (s_dumped_names.count(name) || ReplacementFiles().count(name))
      return;
    s_dumped_names.insert(name);
  }

  const std::string serial = GSLinks().CurrentDiscSerial();
  if (serial.empty())
    return;
  const std::string serial_folder = Path::Join(EmuFolders::Textures, serial);
  const std::string dump_folder = Path::Join(serial_folder, "dumps");
  if (!MakeDumpFolders(serial_folder, dump_folder))
    return;
  const std::string file_name = DumpFileName(name);
  std::string path = Path::Join(dump_folder, file_name);
  if (FileSystem::IsRegularFile(path.c_str()))
    return;

  const std::string_view stem = Path::StemPart(file_name);
  LogVerbose("Dumping %ux%u texture '%.*s'.", name.region_width ? name.region_width : 1u << TEX0.TW,
             name.region_height ? name.region_height : 1u << TEX0.TH, static_cast<int>(stem.size()), stem.data());

  const uint32_t width = static_cast<uint32_t>(region.HasX() ? region.MaxX() - region.MinX() : 1 << TEX0.TW);
  const uint32_t height = static_cast<uint32_t>(region.HasY() ? region.MaxY() - region.MinY() : 1 << TEX0.TH);
  const GSRect rect = region.ToRect(static_cast<int32_t>(width), static_cast<int32_t>(height));
  const GSExtent& bs = g_gs_format_table[TEX0.PSM].block_size;
  const GSRect aligned = GSRects::AlignOutward(rect, bs.x, bs.y);
  const uint64_t pitch = uint64_t(aligned.right - aligned.left) * 4;
  const uint64_t bytes = ((pitch * uint64_t(aligned.bottom - aligned.top)) + 31) & ~uint64_t{31};
  PixelBuffer buffer(static_cast<uint8_t*>(bytes ? std::aligned_alloc(32, bytes) : nullptr));
  if (!buffer || pitch > 0x7FFFFFFF)
    return;
  GSTexelReaderFor(TEX0.PSM, false)
    .read(mem, GSSwizzleOffset(TEX0.TBP0, TEX0.TBW, TEX0.PSM), aligned, buffer.get(), static_cast<int>(pitch), TEXA);
  const size_t offset = size_t(rect.top - aligned.top) * pitch + size_t(rect.left - aligned.left) * 4;

  // Shared so the job stays copyable; the buffer goes with the job, run or not.
  auto pixels = std::make_shared<PixelBuffer>(std::move(buffer));
  QueueLoaderWork(
    [path = std::move(path), width, height, pitch, offset, pixels]() {
      if (!SavePNGImage(path, width, height, pixels->get() + offset, static_cast<uint32_t>(pitch)))
        Logger::WriteText(3, kErrorColor, fmt::format("Failed to dump texture to '{}'.", path));
      pixels->reset();
    },
    false);
}

void ClearDumpedTextures()
{
  std::lock_guard lock(s_dumped_names_mutex);
  s_dumped_names.clear();
}

int DumpedCount()
{
  std::lock_guard lock(s_dumped_names_mutex);
  return static_cast<int>(s_dumped_names.size());
}

} // namespace GSTextureReplacements
