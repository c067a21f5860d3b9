// Process-wide frame statistics: a ring of the last 150 frame times and, every half second, the
// vsync rate, the speed, the game's own frame rate, the frame-time spread, the load of each
// emulator thread, the GPU time and the shader invocation counts. The GS thread feeds them once
// per field; any thread reads the published values without a lock.
#pragma once

#include <cstdint>

namespace Threading {
class OSThreadHandle;
}

namespace PerformanceStats {

enum class FrameRateSource : int32_t
{
  None = 0,
  PrivilegedRegisterWrites = 1,
  FramebufferBlits = 2,
};

constexpr uint32_t kFrameTimeHistorySize = 150;

// GS thread, once per field: whether the guest wrote the privileged registers since the last
// field, whether the renderer blitted a frame buffer to the display, and whether this field's
// presentation was skipped.
void Update(bool gs_register_written, bool fb_blitted, bool skipping_present);
// GS thread, for every presented field before Update.
void AccumulateGPUTime(float gpu_ms, uint64_t vs_invocations, uint64_t ps_invocations);

// Starts a new window and zeroes every published value (the shader averages excepted) and the
// history. The machine's initialisation.
void Clear();
// Starts a new window without publishing anything: after a pause, or at the executable's entry.
void Reset();

// The machine's own thread, whose load the EE figures report; an empty handle forgets it.
void SetEEThread(Threading::OSThreadHandle handle);

// The software rasterizer's workers: `count` empty records before the workers start (0 when the
// rasterizer goes), then each worker registers itself by its index.
void ResetGSWorkerThreads(uint32_t count);
void SetGSWorkerThread(uint32_t index, Threading::OSThreadHandle handle);

FrameRateSource InternalFrameRateSource();
float VsyncsPerSecond();
float InternalFrameRate();
// Vsyncs per second against the guest's frame rate, in percent.
float SpeedPercent();
float AverageFrameTimeMs();
float MinimumFrameTimeMs();
float MaximumFrameTimeMs();
double EEThreadLoadPercent();
double EEThreadMsPerFrame();
float GSThreadLoadPercent();
float GSThreadMsPerFrame();
float VUThreadLoadPercent();
float VUThreadMsPerFrame();
float CaptureThreadLoadPercent();
float CaptureThreadMsPerFrame();
uint32_t GSWorkerCount();
double GSWorkerLoadPercent(uint32_t index);
double GSWorkerMsPerFrame(uint32_t index);
float GPULoadPercent();
float GPUMsPerFrame();
double AverageVertexShaderInvocations();
double AveragePixelShaderInvocations();
// 150 frame times in milliseconds; the entry at the position is the oldest, unwritten ones are 0.
const float* FrameTimeHistory();
uint32_t FrameTimeHistoryPosition();

} // namespace PerformanceStats
