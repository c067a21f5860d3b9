#pragma once

#include "common/Threading.h"
#include "vemux/GS/Renderers/Common/GSCaptureFFmpeg.h"
#include "vemux/GS/Renderers/Common/GSDownloadTexture.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The capture's process-wide state, shared by its sources. Everything but the atomics is guarded
// by mutex.
namespace GSCaptureState {

constexpr uint32_t kSlotCount = 6;
constexpr uint32_t kMaxPendingCopies = 2;
constexpr uint32_t kAudioRingFrames = 4800;
constexpr uint32_t kAudioBlockFrames = 64;

enum SlotState : uint32_t
{
  kSlotFree = 0,
  kSlotCopyIssued = 1,
  kSlotReady = 2,
};

struct Slot
{
  std::unique_ptr<GSDownloadTexture> texture;
  int64_t pts = 0;
  uint32_t state = kSlotFree;
};

struct State
{
  std::mutex mutex;
  std::atomic<bool> capturing{false};
  std::atomic<bool> encoding_error{false};
  std::string file_name;
  uint32_t video_width = 0, video_height = 0;

  AVFormatContext* format_context = nullptr;

  const AVCodec* video_codec = nullptr;
  AVCodecContext* video_context = nullptr;
  AVStream* video_stream = nullptr;
  AVPacket* video_packet = nullptr;
  AVFrame* converted_frame = nullptr;
  AVFrame* hw_frame = nullptr;
  AVBufferRef* hw_device = nullptr;
  AVBufferRef* hw_frames = nullptr;
  SwsContext* scaler = nullptr;
  AVDictionary* video_options = nullptr;
  AVPixelFormat video_format = AV_PIX_FMT_NONE;

  AVCodecContext* audio_context = nullptr;
  AVStream* audio_stream = nullptr;
  AVPacket* audio_packet = nullptr;
  AVFrame* audio_frame = nullptr;
  SwrContext* resampler = nullptr;
  AVDictionary* audio_options = nullptr;
  uint32_t audio_frame_size = 0;
  uint32_t audio_bytes_per_sample = 0;
  bool audio_planar = false;

  int64_t video_frames = 0;  // pts of the next delivered field
  int64_t audio_samples = 0; // samples written

  Slot slots[kSlotCount];
  uint32_t fill_pos = 0, map_pos = 0, encode_pos = 0;
  uint32_t copies_pending = 0, frames_ready = 0;

  std::vector<float> audio_ring; // kAudioRingFrames stereo frames once audio was captured
  uint32_t audio_read_pos = 0, audio_write_pos = 0;
  std::atomic<uint32_t> audio_queued{0};
  uint32_t audio_fill = 0;

  Threading::Thread encoder_thread;
  std::condition_variable frame_ready;  // a slot was released or a drain step finished
  std::condition_variable frame_encode; // a frame is ready, or the encoder must look at capturing

  // Null: the sound unit mixes no output here, so nothing installs them (GSCapture::SetSoundOutput).
  uint32_t (*output_sample_rate)() = nullptr;
  void (*set_capture_mode)(bool) = nullptr;
};

extern State s;

// The error on screen: the prefix, FFmpeg's text for the code and the code.
void ReportFFmpegError(int code, const std::string& prefix);
// A plain failure text on screen.
void ReportError(const std::string& text);
void ReportWarning(const char* key, const std::string& text);
// Maps the oldest copied field for the encoder; the mutex is held through lock (released while
// the copy is waited for).
void MapOldestFrame(std::unique_lock<std::mutex>& lock);
// Frees every encoder object; the mutex is held.
void ReleaseEncoderObjects();
// Encodes one slot's picture, then any audio it may carry along; false on any failure. Runs
// on the encoder thread without the mutex.
bool EncodeSlot(Slot& slot);
void EncoderThreadEntry();
// Ends the capture and flushes the encoders; the mutex is held through lock.
void StopCaptureLocked(std::unique_lock<std::mutex>& lock);
// Sends the packets the codec has ready to the file.
bool DrainPackets(AVCodecContext* context, AVStream* stream, AVPacket* packet);
std::string CaptureKindText(bool video, bool audio);

} // namespace GSCaptureState
