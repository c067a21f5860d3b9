#pragma once

#include <cstdint>
#include <string>

class GSTexture;

namespace Threading {
class Thread;
}

// Records the displayed picture and the sound output into a video file through the FFmpeg
// libraries, loaded at run time. The GS side starts and stops a capture and hands over one
// texture per field; the sound output hands over mixed audio; an encoder thread converts, encodes
// and writes. Process-wide, guarded by one mutex.
namespace GSCapture {

struct Size
{
  uint32_t width;
  uint32_t height;
};

// Called only while no capture runs. False (with the reason shown or reported) when nothing
// could be started.
bool StartCapture(float fps, Size size, float display_aspect, std::string file_name);
// One field's output; false when the field could not be taken (the capture may have ended).
bool DeliverVideoFrame(GSTexture* output);
// 64 interleaved stereo frames of 32-bit float.
void DeliverAudioFrames(const float* frames);
void StopCapture();
// Drops the queued audio (after a state load).
void FlushAudio();

bool IsCaptureActive();
bool IsCapturingVideo();
Size GetCaptureSize();
Threading::Thread& GetEncoderThread();
// "hh:mm:ss" of the video (or audio) written so far; empty when nothing is captured.
std::string ElapsedTimeText();
// The file name for a restarted capture: "{stem}_part{nnn}.{ext}"; empty when not capturing.
std::string NextPartFileName();

// A sound output, built after this layer, would install its sample rate query and the switch that
// makes it deliver its mixed output; the sound unit here mixes none. Without them audio is captured
// at 48000 Hz from what DeliverAudioFrames receives.
void SetSoundOutput(uint32_t (*output_sample_rate)(), void (*set_capture_mode)(bool capture));

} // namespace GSCapture
