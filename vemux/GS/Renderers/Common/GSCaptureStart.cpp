// Starting a capture: FFmpeg, the container, the video and audio encoders and their streams.
#include "vemux/GS/Renderers/Common/GSCapture.h"
#include "vemux/GS/Renderers/Common/GSCaptureState.h"

#include "common/Logger.h"
#include "common/Path.h"
#include "vemux/Config/Config.h"
#include "vemux/GS/Renderers/Common/GSMessages.h"
#include "vemux/Host/Host.h"

#include <fmt/format.h>

#include <charconv>
#include <cstring>

using namespace GSCaptureState;
using GSCaptureFFmpeg::api;

namespace {

constexpr char kErrorIcon[] = "\xef\x80\xb0";   // U+F030
constexpr char kStartIcon[] = "\xef\x80\xbd";   // U+F03D
constexpr int kH264 = 27;                        // AV_CODEC_ID_H264
constexpr AVPixelFormat kDefaultPixelFormat = static_cast<AVPixelFormat>(23); // NV12
constexpr AVPixelFormat kHardwareSurface = static_cast<AVPixelFormat>(44);
constexpr int kVariableFrameSizeCapability = 0x10000;
constexpr int kGlobalHeaderFormatFlag = 0x40;
constexpr int kGlobalHeaderCodecFlag = 0x400000;
constexpr uint32_t kDefaultSampleRate = 48000;

std::string TranslateString(const char* text)
{
  return Host::LookupTranslationAsString("GSCapture", text);
}

// The configured pixel format, else NV12; an encoder's list decides in the end.
AVPixelFormat ChoosePixelFormat(const AVCodec* codec, const std::string& configured)
{
  int preferred = static_cast<int>(kDefaultPixelFormat);
  if (!configured.empty())
    std::from_chars(configured.data(), configured.data() + configured.size(), preferred);
  AVPixelFormat chosen = static_cast<AVPixelFormat>(preferred);
  if (codec->pix_fmts)
  {
    const AVPixelFormat* listed = codec->pix_fmts;
    while (*listed != AV_PIX_FMT_NONE && *listed != chosen)
      listed++;
    chosen = *listed == AV_PIX_FMT_NONE ? codec->pix_fmts[0] : chosen;
    if (chosen == kHardwareSurface)
      chosen = kDefaultPixelFormat;
  }
  if (chosen != preferred)
  {
    LogWarning("GSCapture: preferred pixel format (%d) was unsupported by the codec. Using (%d) instead.", preferred,
               static_cast<int>(chosen));
  }
  return chosen;
}

bool ParseParameters(AVDictionary** options, bool enabled, const std::string& parameters, const char* error_prefix)
{
  if (!enabled)
    return true;
  const int result = api.av_dict_parse_string(options, parameters.c_str(), "=", ":", 0);
  if (result < 0)
  {
    ReportFFmpegError(result, error_prefix);
    return false;
  }
  return true;
}

void ReleaseHardware()
{
  api.av_buffer_unref(&s.hw_frames);
  api.av_buffer_unref(&s.hw_device);
}

// A hardware frames context for the encoder when it has a hardware configuration; on any failure
// the capture goes on in software.
void SetUpHardware(const AVCodecHWConfig* config)
{
  const AVDictionaryEntry* device = api.av_dict_get(s.video_options, "hwaccel_device", nullptr, 0);
  if (!device)
    device = api.av_dict_get(s.video_options, "vaapi_device", nullptr, 0);
  Logger::FormatAndWrite(3, 0, "Trying to use {}:{} for video encoding.", api.av_hwdevice_get_type_name(config->device_type),
                         device ? device->value : "default");
  bool ok = api.av_hwdevice_ctx_create(&s.hw_device, config->device_type, device ? device->value : nullptr, nullptr,
                                       0) >= 0;
  if (ok)
  {
    s.hw_frames = api.av_hwframe_ctx_alloc(s.hw_device);
    if (!s.hw_frames)
      LogError("s_video_hw_frames() failed");
    ok = s.hw_frames != nullptr;
  }
  if (ok)
  {
    AVHWFramesContext* frames = reinterpret_cast<AVHWFramesContext*>(s.hw_frames->data);
    frames->format = config->pix_fmt != AV_PIX_FMT_NONE ? config->pix_fmt : s.video_format;
    frames->sw_format = s.video_format;
    frames->width = static_cast<int>(s.video_width);
    frames->height = static_cast<int>(s.video_height);
    ok = api.av_hwframe_ctx_init(s.hw_frames) >= 0;
  }
  if (!ok)
  {
    ReleaseHardware();
    ReportWarning("GSCaptureHWError", TranslateString("Failed to create hardware encoder, using software encoding."));
    return;
  }
  s.video_context->hw_frames_ctx = api.av_buffer_ref(s.hw_frames);
  if (config->pix_fmt != AV_PIX_FMT_NONE)
    s.video_context->pix_fmt = config->pix_fmt;
}

bool SetUpVideo(const AVOutputFormat* format, float fps, float display_aspect)
{
  const VemuxConfig::GraphicsOptions& options = g_emulator_config.GS;
  const AVCodec* codec = nullptr;
  if (!options.VideoCaptureCodec.empty())
  {
    codec = api.avcodec_find_encoder_by_name(options.VideoCaptureCodec.c_str());
    if (!codec)
    {
      ReportWarning("GSCaptureCodecNotFound",
                    fmt::format(fmt::runtime(TranslateString("Video codec {} not found, using default.")),
                                options.VideoCaptureCodec));
    }
  }
  if (!codec && api.avformat_query_codec(format, static_cast<AVCodecID>(kH264), 0) == 1)
    codec = api.avcodec_find_encoder(static_cast<AVCodecID>(kH264));
  if (!codec)
    codec = api.avcodec_find_encoder(format->video_codec);
  if (!codec)
  {
    ReportError(TranslateString("Failed to find video encoder."));
    return false;
  }
  s.video_codec = codec;

  s.video_context = api.avcodec_alloc_context3(codec);
  if (!s.video_context)
  {
    ReportError(TranslateString("Failed to allocate video codec context."));
    return false;
  }
  AVCodecContext* ctx = s.video_context;
  ctx->codec_type = AVMEDIA_TYPE_VIDEO;
  ctx->bit_rate = int64_t{options.VideoCaptureBitrate} * 1000;
  ctx->width = static_cast<int>(s.video_width);
  ctx->height = static_cast<int>(s.video_height);
  ctx->sample_aspect_ratio =
    api.av_d2q(display_aspect / (static_cast<double>(s.video_width) / s.video_height), 100000);
  api.av_reduce(&ctx->time_base.num, &ctx->time_base.den, 10000, static_cast<int64_t>(fps * 10000.0f), 0x7FFFFFFF);

  s.video_format = ChoosePixelFormat(codec, options.VideoCaptureFormat);
  ctx->pix_fmt = s.video_format;

  const AVCodecHWConfig* hw_config = nullptr;
  for (int i = 0; const AVCodecHWConfig* config = api.avcodec_get_hw_config(codec, i); i++)
  {
    if (!hw_config || config->pix_fmt == s.video_format)
      hw_config = config;
    if (config->pix_fmt == s.video_format)
      break;
  }
  if (!ParseParameters(&s.video_options, options.EnableVideoCaptureParameters, options.VideoCaptureParameters,
                       "av_dict_parse_string() for video failed: "))
    return false;
  if (hw_config)
    SetUpHardware(hw_config);

  if (format->flags & kGlobalHeaderFormatFlag)
    ctx->flags |= kGlobalHeaderCodecFlag;
  const bool format_given = api.av_dict_get(s.video_options, "pixel_format", nullptr, 0) != nullptr;
  int result = api.avcodec_open2(ctx, codec, &s.video_options);
  if (result < 0)
  {
    ReportFFmpegError(result, "avcodec_open2() for video failed: ");
    return false;
  }
  if (format_given)
    s.video_format = ctx->pix_fmt;

  s.converted_frame = api.av_frame_alloc();
  if (!s.converted_frame)
  {
    ReportFFmpegError(AVERROR(ENOMEM), "Failed to allocate frame: ");
    return false;
  }
  s.converted_frame->format = s.video_format;
  s.converted_frame->width = ctx->width;
  s.converted_frame->height = ctx->height;
  if ((result = api.av_frame_get_buffer(s.converted_frame, 0)) < 0)
  {
    ReportFFmpegError(result, "av_frame_get_buffer() for converted frame failed: ");
    return false;
  }
  if (s.hw_frames)
  {
    s.hw_frame = api.av_frame_alloc();
    if (!s.hw_frame || (result = api.av_hwframe_get_buffer(s.hw_frames, s.hw_frame, 0)) < 0)
    {
      ReportFFmpegError(s.hw_frame ? result : AVERROR(ENOMEM), "av_frame_get_buffer() for HW frame failed: ");
      return false;
    }
  }

  s.video_stream = api.avformat_new_stream(s.format_context, codec);
  if (!s.video_stream)
  {
    ReportFFmpegError(AVERROR(ENOMEM), "avformat_new_stream() for video failed: ");
    return false;
  }
  if ((result = api.avcodec_parameters_from_context(s.video_stream->codecpar, ctx)) < 0)
  {
    ReportFFmpegError(result, "avcodec_parameters_from_context() for video failed: ");
    return false;
  }
  s.video_stream->time_base = ctx->time_base;
  s.video_stream->sample_aspect_ratio = ctx->sample_aspect_ratio;
  s.video_packet = api.av_packet_alloc();
  if (!s.video_packet)
  {
    ReportFFmpegError(AVERROR(ENOMEM), "av_packet_alloc() for video failed: ");
    return false;
  }
  s.video_frames = 0;
  return true;
}

bool SetUpResampler(AVSampleFormat target, int sample_rate)
{
  s.resampler = api.swr_alloc();
  if (!s.resampler)
  {
    ReportFFmpegError(AVERROR(ENOMEM), "swr_alloc() failed: ");
    return false;
  }
  AVChannelLayout stereo;
  api.av_channel_layout_default(&stereo, 2);
  api.av_opt_set_chlayout(s.resampler, "in_chlayout", &stereo, 0);
  api.av_opt_set_chlayout(s.resampler, "out_chlayout", &stereo, 0);
  api.av_opt_set_int(s.resampler, "in_channel_count", 2, 0);
  api.av_opt_set_int(s.resampler, "in_sample_rate", sample_rate, 0);
  api.av_opt_set_int(s.resampler, "out_sample_rate", sample_rate, 0);
  api.av_opt_set_sample_fmt(s.resampler, "in_sample_fmt", AV_SAMPLE_FMT_FLT, 0);
  api.av_opt_set_int(s.resampler, "out_channel_count", 2, 0);
  api.av_opt_set_sample_fmt(s.resampler, "out_sample_fmt", target, 0);
  const int result = api.swr_init(s.resampler);
  if (result < 0)
  {
    ReportFFmpegError(result, "swr_init() failed: ");
    return false;
  }
  return true;
}

bool SetUpAudio(const AVOutputFormat* format)
{
  const VemuxConfig::GraphicsOptions& options = g_emulator_config.GS;
  s.audio_read_pos = s.audio_write_pos = 0;
  s.audio_queued.store(0, std::memory_order_release);
  s.audio_fill = 0;
  if (s.audio_ring.empty())
    s.audio_ring.resize(size_t{kAudioRingFrames} * 2);

  const AVCodec* codec = nullptr;
  if (!options.AudioCaptureCodec.empty())
  {
    codec = api.avcodec_find_encoder_by_name(options.AudioCaptureCodec.c_str());
    if (!codec)
    {
      ReportWarning("GSCaptureCodecNotFound",
                    fmt::format(fmt::runtime(TranslateString("Audio codec {} not found, using default.")),
                                options.AudioCaptureCodec));
    }
  }
  if (!codec)
    codec = api.avcodec_find_encoder(format->audio_codec);
  if (!codec)
  {
    ReportError(TranslateString("Failed to find audio encoder."));
    return false;
  }
  s.audio_context = api.avcodec_alloc_context3(codec);
  if (!s.audio_context)
  {
    ReportError(TranslateString("Failed to allocate audio codec context."));
    return false;
  }
  AVCodecContext* ctx = s.audio_context;
  const int sample_rate = static_cast<int>(s.output_sample_rate ? s.output_sample_rate() : kDefaultSampleRate);
  ctx->codec_type = AVMEDIA_TYPE_AUDIO;
  ctx->bit_rate = int64_t{options.AudioCaptureBitrate} * 1000;
  ctx->sample_fmt = AV_SAMPLE_FMT_FLT;
  ctx->sample_rate = sample_rate;
  ctx->time_base = {1, sample_rate};
  api.av_channel_layout_default(&ctx->ch_layout, 2);

  bool float_listed = codec->sample_fmts == nullptr;
  for (const AVSampleFormat* f = codec->sample_fmts; f && *f != AV_SAMPLE_FMT_NONE; f++)
    float_listed = float_listed || *f == AV_SAMPLE_FMT_FLT;
  if (!float_listed)
  {
    Logger::FormatAndWrite(3, 0, "Audio codec '{}' does not support float samples, using default.", codec->name);
    ctx->sample_fmt = codec->sample_fmts[0];
    if (!SetUpResampler(ctx->sample_fmt, sample_rate))
      return false;
  }

  if (!ParseParameters(&s.audio_options, options.EnableAudioCaptureParameters, options.AudioCaptureParameters,
                       "av_dict_parse_string() for audio failed: "))
    return false;
  if (format->flags & kGlobalHeaderFormatFlag)
    ctx->flags |= kGlobalHeaderCodecFlag;
  int result = api.avcodec_open2(ctx, codec, &s.audio_options);
  if (result < 0)
  {
    ReportFFmpegError(result, "avcodec_open2() for audio failed: ");
    return false;
  }

  s.audio_frame_size = (codec->capabilities & kVariableFrameSizeCapability) ? kAudioBlockFrames
                                                                             : static_cast<uint32_t>(ctx->frame_size);
  if (s.audio_frame_size >= kAudioRingFrames)
  {
    ReportError(fmt::format("Audio frame size {} exceeds buffer size {}", s.audio_frame_size, kAudioRingFrames));
    return false;
  }
  s.audio_bytes_per_sample = static_cast<uint32_t>(api.av_get_bytes_per_sample(ctx->sample_fmt));
  s.audio_planar = api.av_sample_fmt_is_planar(ctx->sample_fmt) != 0;

  s.audio_frame = api.av_frame_alloc();
  if (!s.audio_frame)
  {
    ReportFFmpegError(AVERROR(ENOMEM), "Failed to allocate audio frame: ");
    return false;
  }
  s.audio_frame->format = ctx->sample_fmt;
  s.audio_frame->nb_samples = static_cast<int>(s.audio_frame_size);
  s.audio_frame->sample_rate = sample_rate;
  api.av_channel_layout_copy(&s.audio_frame->ch_layout, &ctx->ch_layout);
  if ((result = api.av_frame_get_buffer(s.audio_frame, 0)) < 0)
  {
    ReportFFmpegError(result, "av_frame_get_buffer() for audio frame failed: ");
    return false;
  }
  s.audio_stream = api.avformat_new_stream(s.format_context, codec);
  if (!s.audio_stream)
  {
    ReportFFmpegError(AVERROR(ENOMEM), "avformat_new_stream() for audio failed: ");
    return false;
  }
  if ((result = api.avcodec_parameters_from_context(s.audio_stream->codecpar, ctx)) < 0)
  {
    ReportFFmpegError(result, "avcodec_parameters_from_context() for audio failed: ");
    return false;
  }
  s.audio_stream->time_base = ctx->time_base;
  s.audio_packet = api.av_packet_alloc();
  if (!s.audio_packet)
  {
    ReportFFmpegError(AVERROR(ENOMEM), "av_packet_alloc() for audio failed: ");
    return false;
  }
  s.audio_samples = 0;
  return true;
}

bool OpenLocked(float fps, float display_aspect)
{
  const AVOutputFormat* format = api.av_guess_format(nullptr, s.file_name.c_str(), nullptr);
  if (!format)
  {
    Logger::FormatAndWrite(1, 0, "Failed to get output format for '{}'", s.file_name);
    return false;
  }
  int result = api.avformat_alloc_output_context2(&s.format_context, format, nullptr, s.file_name.c_str());
  if (result < 0)
  {
    ReportFFmpegError(result, "avformat_alloc_output_context2() failed: ");
    return false;
  }
  const VemuxConfig::GraphicsOptions& options = g_emulator_config.GS;
  if (options.EnableVideoCapture && !SetUpVideo(format, fps, display_aspect))
    return false;
  if (options.EnableAudioCapture && !SetUpAudio(format))
    return false;

  if ((result = api.avio_open(&s.format_context->pb, s.file_name.c_str(), AVIO_FLAG_WRITE)) < 0)
  {
    ReportFFmpegError(result, "avio_open() failed: ");
    return false;
  }
  if ((result = api.avformat_write_header(s.format_context, nullptr)) < 0)
  {
    ReportFFmpegError(result, "avformat_write_header() failed: ");
    return false;
  }
  return true;
}

} // namespace

void GSCaptureState::ReportFFmpegError(int code, const std::string& prefix)
{
  char text[128] = {};
  if (api.av_strerror)
    api.av_strerror(code, text, sizeof(text));
  GSMessages::QueueIconOSDMessage("GSCaptureError", kErrorIcon, fmt::format("{}{} ({})", prefix, text, code), 15.0f);
}

void GSCaptureState::ReportError(const std::string& text)
{
  GSMessages::QueueIconOSDMessage("GSCaptureError", kErrorIcon, text, 15.0f);
}

void GSCaptureState::ReportWarning(const char* key, const std::string& text)
{
  GSMessages::QueueIconOSDMessage(key, kErrorIcon, text, 15.0f);
}

std::string GSCaptureState::CaptureKindText(bool video, bool audio)
{
  if (video && audio)
    return TranslateString("capturing audio and video");
  return TranslateString(video ? "capturing video" : "capturing audio");
}

bool GSCapture::StartCapture(float fps, Size size, float display_aspect, std::string file_name)
{
  LogInfo("Recommended resolution: %d x %d, DAR for muxing: %.4f", static_cast<int>(size.width),
          static_cast<int>(size.height), display_aspect);
  if (file_name.empty() || !GSCaptureFFmpeg::Load(true))
    return false;

  std::unique_lock lock(s.mutex);
  ReleaseEncoderObjects();
  s.video_width = (size.width + 7) & ~7u;
  s.video_height = (size.height + 7) & ~7u;
  s.file_name = std::move(file_name);
  if (!OpenLocked(fps, display_aspect))
  {
    StopCaptureLocked(lock);
    return false;
  }

  const bool video = s.video_stream != nullptr, audio = s.audio_stream != nullptr;
  GSMessages::QueueIconOSDMessage(
    "GSCapture", kStartIcon,
    fmt::format(fmt::runtime(TranslateString("Starting {} to '{}'.")), CaptureKindText(video, audio),
                Path::FileNamePart(s.file_name)),
    5.0f);
  if (audio && s.set_capture_mode)
    s.set_capture_mode(true);
  s.capturing.store(true, std::memory_order_release);
  LogInfo("GSCapture: Starting encoder thread.");
  s.encoder_thread.Start(EncoderThreadEntry);
  return true;
}

void GSCapture::SetSoundOutput(uint32_t (*output_sample_rate)(), void (*set_capture_mode)(bool capture))
{
  std::lock_guard lock(s.mutex);
  s.output_sample_rate = output_sample_rate;
  s.set_capture_mode = set_capture_mode;
}
