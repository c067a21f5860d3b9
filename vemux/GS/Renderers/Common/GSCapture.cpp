// The running capture: read-backs of the delivered fields, the audio ring, the encoder thread,
// and the end of a capture.
#include "vemux/GS/Renderers/Common/GSCapture.h"
#include "vemux/GS/Renderers/Common/GSCaptureState.h"

#include "common/Logger.h"
#include "common/Path.h"
#include "vemux/GS/GSGeometry.h"
#include "vemux/GS/Renderers/Common/GSMessages.h"
#include "vemux/Host/Host.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cstring>

using namespace GSCaptureState;
using GSCaptureFFmpeg::api;

GSCaptureState::State GSCaptureState::s;

namespace {

constexpr char kStopIcon[] = "\xef\x93\xa2"; // U+F4E2
constexpr int kSourceFormatRGBA = 26;        // AV_PIX_FMT_RGBA
constexpr int kBicubic = 4;                  // SWS_BICUBIC
constexpr int kEagain = -11;                 // AVERROR(EAGAIN)

} // namespace

void GSCaptureState::MapOldestFrame(std::unique_lock<std::mutex>& lock)
{
  Slot& slot = s.slots[s.map_pos];
  lock.unlock();
  // The copy was queued a few fields ago, so it has usually finished by now.
  slot.texture->WaitForCopy();
  if (!slot.texture->MapForRead(GSRect{0, 0, static_cast<int32_t>(s.video_width), static_cast<int32_t>(s.video_height)}))
    LogError("GSCapture: Failed to map previously flushed frame.");
  lock.lock();
  slot.state = kSlotReady;
  s.copies_pending--;
  s.map_pos = (s.map_pos + 1) % kSlotCount;
  s.frames_ready++;
  s.frame_encode.notify_one();
}

void GSCaptureState::ReleaseEncoderObjects()
{
  if (s.format_context && s.format_context->pb)
  {
    const int result = api.avio_closep(&s.format_context->pb);
    if (result < 0)
      ReportFFmpegError(result, "avio_closep() failed: ");
  }
  if (!api.av_frame_free)
    return; // FFmpeg was never loaded: nothing can exist
  api.sws_freeContext(s.scaler);
  s.scaler = nullptr;
  api.av_packet_free(&s.video_packet);
  api.av_packet_free(&s.audio_packet);
  api.av_frame_free(&s.converted_frame);
  api.av_frame_free(&s.hw_frame);
  api.av_frame_free(&s.audio_frame);
  api.av_buffer_unref(&s.hw_frames);
  api.av_buffer_unref(&s.hw_device);
  api.avcodec_free_context(&s.video_context);
  api.avcodec_free_context(&s.audio_context);
  api.swr_free(&s.resampler);
  api.avformat_free_context(s.format_context);
  s.format_context = nullptr;
  api.av_dict_free(&s.video_options);
  api.av_dict_free(&s.audio_options);
  s.video_stream = nullptr;
  s.audio_stream = nullptr;
  s.video_codec = nullptr;
}

bool GSCaptureState::DrainPackets(AVCodecContext* context, AVStream* stream, AVPacket* packet)
{
  for (;;)
  {
    int result = api.avcodec_receive_packet(context, packet);
    if (result == AVERROR_EOF || result == kEagain)
      return true;
    if (result < 0)
    {
      ReportFFmpegError(result, "avcodec_receive_packet() failed: ");
      return false;
    }
    packet->stream_index = stream->index;
    api.av_packet_rescale_ts(packet, context->time_base, stream->time_base);
    result = api.av_interleaved_write_frame(s.format_context, packet);
    api.av_packet_unref(packet);
    if (result < 0)
    {
      ReportFFmpegError(result, "av_interleaved_write_frame() failed: ");
      return false;
    }
  }
}

namespace {

bool EncodeVideo(Slot& slot)
{
  GSDownloadTexture& texture = *slot.texture;
  if (api.av_frame_make_writable(s.converted_frame) < 0)
    return false;
  s.scaler = api.sws_getCachedContext(s.scaler, static_cast<int>(texture.GetWidth()),
                                      static_cast<int>(texture.GetHeight()), static_cast<AVPixelFormat>(kSourceFormatRGBA),
                                      static_cast<int>(s.video_width), static_cast<int>(s.video_height), s.video_format,
                                      kBicubic, nullptr, nullptr, nullptr);
  if (!s.scaler)
  {
    LogError("sws_getCachedContext() failed");
    return false;
  }
  const uint8_t* source = texture.GetMapPointer();
  const int pitch = static_cast<int>(texture.GetMapPitch());
  api.sws_scale(s.scaler, &source, &pitch, 0, static_cast<int>(texture.GetHeight()), s.converted_frame->data,
                s.converted_frame->linesize);
  texture.UnmapRead();

  AVFrame* frame = s.converted_frame;
  if (s.hw_frame)
  {
    const int result = api.av_hwframe_transfer_data(s.hw_frame, s.converted_frame, 0);
    if (result < 0)
    {
      ReportFFmpegError(result, "av_hwframe_transfer_data() failed: ");
      return false;
    }
    frame = s.hw_frame;
  }
  frame->pts = slot.pts;
  const int result = api.avcodec_send_frame(s.video_context, frame);
  if (result < 0)
  {
    ReportFFmpegError(result, "avcodec_send_frame() failed: ");
    return false;
  }
  return DrainPackets(s.video_context, s.video_stream, s.video_packet);
}

// Moves n queued frames from the ring into the audio frame being assembled.
bool MoveAudio(uint32_t n)
{
  const float* in = s.audio_ring.data() + size_t{s.audio_read_pos} * 2;
  AVFrame* frame = s.audio_frame;
  if (s.resampler)
  {
    uint8_t* out[AV_NUM_DATA_POINTERS];
    const uint32_t per_frame = s.audio_bytes_per_sample * (s.audio_planar ? 1 : 2);
    for (int i = 0; i < AV_NUM_DATA_POINTERS; i++)
      out[i] = frame->data[i] ? frame->data[i] + size_t{s.audio_fill} * per_frame : nullptr;
    const uint8_t* source = reinterpret_cast<const uint8_t*>(in);
    const int result = api.swr_convert(s.resampler, out, static_cast<int>(n), &source, static_cast<int>(n));
    if (result < 0)
    {
      ReportFFmpegError(result, "swr_convert() failed: ");
      return false;
    }
  }
  else if (!s.audio_planar)
  {
    std::memcpy(reinterpret_cast<float*>(frame->data[0]) + size_t{s.audio_fill} * 2, in, size_t{n} * 8);
  }
  else
  {
    float* left = reinterpret_cast<float*>(frame->data[0]) + s.audio_fill;
    float* right = reinterpret_cast<float*>(frame->data[1]) + s.audio_fill;
    for (uint32_t i = 0; i < n; i++)
    {
      left[i] = in[2 * i];
      right[i] = in[2 * i + 1];
    }
  }
  s.audio_read_pos = (s.audio_read_pos + n) % kAudioRingFrames;
  s.audio_fill += n;
  s.audio_queued.fetch_sub(n, std::memory_order_acq_rel);
  return true;
}

bool EncodeAudio(const Slot& slot)
{
  while (s.audio_queued.load(std::memory_order_acquire) > 0)
  {
    // Audio never runs ahead of the picture it goes with.
    if (s.video_stream &&
        api.av_compare_ts(slot.pts, s.video_context->time_base, s.audio_samples, s.audio_context->time_base) < 1)
      break;
    if (s.audio_fill == 0 && api.av_frame_make_writable(s.audio_frame) < 0)
      return false;
    const uint32_t n = std::min({kAudioRingFrames - s.audio_read_pos, s.audio_queued.load(std::memory_order_acquire),
                                 s.audio_frame_size - s.audio_fill});
    if (!MoveAudio(n))
      return false;
    if (s.audio_fill < s.audio_frame_size)
      continue;
    s.audio_frame->pts = s.resampler ? api.swr_next_pts(s.resampler, s.audio_samples) : s.audio_samples;
    s.audio_samples += s.audio_frame_size;
    s.audio_fill = 0;
    const int result = api.avcodec_send_frame(s.audio_context, s.audio_frame);
    if (result < 0)
    {
      ReportFFmpegError(result, "avcodec_send_frame() for audio failed: ");
      return false;
    }
    if (!DrainPackets(s.audio_context, s.audio_stream, s.audio_packet))
      return false;
  }
  return true;
}

bool FlushEncoder(AVCodecContext* context, AVStream* stream, AVPacket* packet, const char* prefix)
{
  if (!context)
    return true;
  const int result = api.avcodec_send_frame(context, nullptr);
  if (result < 0)
  {
    ReportFFmpegError(result, prefix);
    return false;
  }
  return DrainPackets(context, stream, packet);
}

} // namespace

bool GSCaptureState::EncodeSlot(Slot& slot)
{
  bool ok = true;
  if (s.video_stream && slot.texture && slot.texture->IsMapped())
    ok = EncodeVideo(slot);
  if (ok && s.audio_stream)
    ok = EncodeAudio(slot);
  return ok;
}

void GSCaptureState::EncoderThreadEntry()
{
  Threading::NameCurrentThread("GS Capture Encoding");
  std::unique_lock lock(s.mutex);
  for (;;)
  {
    while (s.frames_ready == 0)
    {
      if (!s.capturing.load(std::memory_order_acquire))
        return;
      s.frame_encode.wait(lock);
    }
    Slot& slot = s.slots[s.encode_pos];
    lock.unlock();
    bool ok = true;
    if (!s.encoding_error.load(std::memory_order_acquire))
      ok = EncodeSlot(slot);
    else if (slot.texture && slot.texture->IsMapped())
      slot.texture->UnmapRead();
    lock.lock();
    if (!ok)
      s.encoding_error.store(true, std::memory_order_release);
    slot.state = kSlotFree;
    s.encode_pos = (s.encode_pos + 1) % kSlotCount;
    s.frames_ready--;
    s.frame_ready.notify_all();
  }
}

void GSCaptureState::StopCaptureLocked(std::unique_lock<std::mutex>& lock)
{
  const bool was_capturing = s.capturing.load(std::memory_order_acquire);
  if (was_capturing)
  {
    const bool audio = s.audio_stream != nullptr;
    if (audio && s.set_capture_mode)
      s.set_capture_mode(false);
    const bool failed = s.encoding_error.load(std::memory_order_acquire);
    if (!failed)
    {
      while (s.copies_pending > 0)
        MapOldestFrame(lock);
      s.frame_ready.wait(lock, [] { return s.frames_ready == 0 || s.encoding_error.load(); });
    }
    const std::string kind = CaptureKindText(s.video_stream != nullptr, audio);
    const std::string message =
      fmt::format(fmt::runtime(Host::LookupTranslationAsString(
                    "GSCapture", failed ? "Aborted {} due to encoding error in '{}'." : "Stopped {} to '{}'.")),
                  kind, Path::FileNamePart(s.file_name));
    GSMessages::QueueIconOSDMessage("GSCapture", kStopIcon, message, 5.0f);
    s.capturing.store(false, std::memory_order_release);
    if (s.encoder_thread.HasHandle())
    {
      LogInfo("GSCapture: Stopping encoder thread.");
      s.frame_encode.notify_all();
      lock.unlock();
      s.encoder_thread.Join();
      lock.lock();
    }
    for (Slot& slot : s.slots)
      slot = Slot{};
    s.fill_pos = s.map_pos = s.encode_pos = 0;
    s.copies_pending = s.frames_ready = 0;
    s.audio_read_pos = s.audio_write_pos = s.audio_fill = 0;
    s.audio_queued.store(0, std::memory_order_release);
    s.file_name.clear();
    s.encoding_error.store(false, std::memory_order_release);

    FlushEncoder(s.video_context, s.video_stream, s.video_packet, "avcodec_send_frame() for video EOS failed: ");
    FlushEncoder(s.audio_context, s.audio_stream, s.audio_packet, "avcodec_send_frame() for audio EOS failed: ");
    const int result = api.av_write_trailer(s.format_context);
    if (result < 0)
      ReportFFmpegError(result, "av_write_trailer() failed: ");
  }
  ReleaseEncoderObjects();
  if (was_capturing)
    GSCaptureFFmpeg::Unload();
}

void GSCapture::StopCapture()
{
  std::unique_lock lock(s.mutex);
  StopCaptureLocked(lock);
}

void GSCapture::DeliverAudioFrames(const float* frames)
{
  constexpr uint32_t kFullAbove = kAudioRingFrames - kAudioBlockFrames;
  // The ring exists once an audio capture was started; sound before that has nowhere to go.
  if (!s.capturing.load(std::memory_order_acquire) || s.audio_ring.empty())
    return;
  if (s.audio_queued.load(std::memory_order_acquire) > kFullAbove)
  {
    std::unique_lock lock(s.mutex);
    s.frame_ready.wait(lock, [] {
      return !s.capturing.load() || s.audio_queued.load(std::memory_order_acquire) <= kFullAbove;
    });
    if (!s.capturing.load(std::memory_order_acquire))
      return;
  }
  std::memcpy(s.audio_ring.data() + size_t{s.audio_write_pos} * 2, frames, kAudioBlockFrames * 2 * sizeof(float));
  s.audio_write_pos = (s.audio_write_pos + kAudioBlockFrames) % kAudioRingFrames;
  const uint32_t queued = s.audio_queued.fetch_add(kAudioBlockFrames, std::memory_order_acq_rel) + kAudioBlockFrames;
  if (s.video_stream || queued < s.audio_frame_size)
    return;
  // Without video, a full audio frame is encoded at once.
  std::lock_guard lock(s.mutex);
  if (!s.capturing.load(std::memory_order_acquire))
    return;
  s.slots[s.fill_pos].state = kSlotReady;
  s.fill_pos = (s.fill_pos + 1) % kSlotCount;
  s.frames_ready++;
  s.frame_encode.notify_one();
}

void GSCapture::FlushAudio()
{
  std::unique_lock lock(s.mutex);
  if (s.encoding_error.load(std::memory_order_acquire))
    return;
  while (s.copies_pending > 0)
    MapOldestFrame(lock);
  s.frame_ready.wait(lock, [] { return s.frames_ready == 0; });
  if (!s.audio_stream)
    return;
  if (const uint32_t queued = s.audio_queued.load(std::memory_order_acquire))
    LogWarning("Dropping %u audio frames on for buffer clear.", queued);
  s.audio_read_pos = s.audio_write_pos = 0;
  s.audio_queued.store(0, std::memory_order_release);
}

bool GSCapture::IsCaptureActive()
{
  return s.capturing.load(std::memory_order_acquire);
}

bool GSCapture::IsCapturingVideo()
{
  std::lock_guard lock(s.mutex);
  return s.video_stream != nullptr;
}

GSCapture::Size GSCapture::GetCaptureSize()
{
  std::lock_guard lock(s.mutex);
  return {s.video_width, s.video_height};
}

Threading::Thread& GSCapture::GetEncoderThread()
{
  return s.encoder_thread;
}

std::string GSCapture::ElapsedTimeText()
{
  std::lock_guard lock(s.mutex);
  int64_t seconds;
  if (s.video_stream)
    seconds = s.video_context->time_base.num * s.video_frames / s.video_context->time_base.den;
  else if (s.audio_stream)
    seconds = s.audio_context->time_base.num * s.audio_samples / s.audio_context->time_base.den;
  else
    return {};
  return fmt::format("{:02d}:{:02d}:{:02d}", seconds / 3600, (seconds % 3600) / 60, seconds % 60);
}

std::string GSCapture::NextPartFileName()
{
  std::lock_guard lock(s.mutex);
  if (!s.capturing.load(std::memory_order_acquire))
    return {};
  std::string stem(Path::StemPart(s.file_name));
  const std::string_view extension = Path::ExtensionOf(s.file_name);
  int part = 2;
  const size_t marker = stem.find("_part");
  if (marker != std::string::npos)
  {
    const std::string_view digits = std::string_view(stem).substr(marker + 5);
    if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    {
      int number = 1;
      std::from_chars(digits.data(), digits.data() + digits.size(), number);
      part = number + 1;
      stem.resize(marker);
    }
  }
  return Path::WithFileName(s.file_name, fmt::format("{}_part{:03d}.{}", stem, part, extension));
}
