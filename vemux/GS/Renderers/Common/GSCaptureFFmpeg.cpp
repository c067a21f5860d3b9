#include "vemux/GS/Renderers/Common/GSCaptureFFmpeg.h"

#include "common/DynamicLibrary.h"
#include "vemux/Host/Host.h"
#include "vemux/Host/HostServices.h"

#include <fmt/format.h>

#include <mutex>

GSCaptureFFmpeg::Api GSCaptureFFmpeg::api;

namespace {

std::mutex s_load_mutex;
bool s_loaded = false;
DynamicLibraryHandle s_avutil, s_avcodec, s_avformat, s_swscale, s_swresample;

template <typename Pointer>
bool Bind(const DynamicLibraryHandle& library, const char* name, Pointer& pointer)
{
  pointer = reinterpret_cast<Pointer>(library.FindSymbol(name));
  return pointer != nullptr;
}

bool LoadAndBind()
{
  using namespace GSCaptureFFmpeg;
  const struct
  {
    DynamicLibraryHandle& handle;
    const char* name;
    int major;
  } libraries[] = {
    {s_avutil, "avutil", kAvutilVersion},
    {s_avcodec, "avcodec", kAvcodecVersion},
    {s_avformat, "avformat", kAvformatVersion},
    {s_swscale, "swscale", kSwscaleVersion},
    {s_swresample, "swresample", kSwresampleVersion},
  };
  for (const auto& library : libraries)
  {
    if (!library.handle.Load(DynamicLibraryHandle::VersionedFileName(library.name, library.major, -1).c_str(),
                             nullptr))
      return false;
  }
  bool bound = true;
#define GS_CAPTURE_BIND_AVCODEC(name) bound = bound && Bind(s_avcodec, #name, api.name);
#define GS_CAPTURE_BIND_AVFORMAT(name) bound = bound && Bind(s_avformat, #name, api.name);
#define GS_CAPTURE_BIND_AVUTIL(name) bound = bound && Bind(s_avutil, #name, api.name);
#define GS_CAPTURE_BIND_SWSCALE(name) bound = bound && Bind(s_swscale, #name, api.name);
#define GS_CAPTURE_BIND_SWRESAMPLE(name) bound = bound && Bind(s_swresample, #name, api.name);
  GS_CAPTURE_AVCODEC_FUNCTIONS(GS_CAPTURE_BIND_AVCODEC)
  GS_CAPTURE_AVFORMAT_FUNCTIONS(GS_CAPTURE_BIND_AVFORMAT)
  GS_CAPTURE_AVUTIL_FUNCTIONS(GS_CAPTURE_BIND_AVUTIL)
  GS_CAPTURE_SWSCALE_FUNCTIONS(GS_CAPTURE_BIND_SWSCALE)
  GS_CAPTURE_SWRESAMPLE_FUNCTIONS(GS_CAPTURE_BIND_SWRESAMPLE)
#undef GS_CAPTURE_BIND_AVCODEC
#undef GS_CAPTURE_BIND_AVFORMAT
#undef GS_CAPTURE_BIND_AVUTIL
#undef GS_CAPTURE_BIND_SWSCALE
#undef GS_CAPTURE_BIND_SWRESAMPLE
  return bound;
}

void UnloadLocked()
{
  GSCaptureFFmpeg::api = {};
  s_swresample.Unload();
  s_swscale.Unload();
  s_avformat.Unload();
  s_avcodec.Unload();
  s_avutil.Unload();
  s_loaded = false;
}

} // namespace

bool GSCaptureFFmpeg::Load(bool report)
{
  std::lock_guard lock(s_load_mutex);
  if (s_loaded)
    return true;
  if (LoadAndBind())
  {
    s_loaded = true;
    return true;
  }
  UnloadLocked();
  if (report)
  {
    const std::string text = fmt::format(
      fmt::runtime(Host::LookupTranslationAsString(
        "GSCapture", "You may be missing one or more files, or are using the incorrect version. This build of VEMUX "
                     "requires:\n  libavcodec: {}\n  libavformat: {}\n  libavutil: {}\n  libswscale: {}\n  "
                     "libswresample: {}\n\nPlease see our official documentation for more information.")),
      kAvcodecVersion, kAvformatVersion, kAvutilVersion, kSwscaleVersion, kSwresampleVersion);
    Host::ReportErrorAsync(Host::LookupTranslationAsString("GSCapture", "Failed to load FFmpeg"), text);
  }
  return false;
}

void GSCaptureFFmpeg::Unload()
{
  std::lock_guard lock(s_load_mutex);
  UnloadLocked();
}
