#pragma once

#include <cstdint>
#include <string>

class Error;
class GSDumpReplayerLinks;

// Plays a GS dump back through the GS thread queue in place of the machine: each step of the EE
// hands the next packet of the dump to the queue, and vsyncs are paced to the target speed.
// Everything runs on the EE thread but RenderOverlay, which runs on the GS thread.
namespace GSDumpReplayer {

void SetLinks(GSDumpReplayerLinks* links);

// Loads and parses the dump and installs the replayer as the EE; the error names the file.
bool Initialize(const char* path, Error* error);
void Unload();

bool IsDumpLoaded();
// This system has no dump runner mode.
bool IsRunner();
// -1 plays endlessly.
int32_t RemainingLoops();
// Vsyncs played in the current pass.
int32_t GetFrameNumber();
uint32_t GetDumpCRC();
std::string GetDumpSerial();

// Draws the frame and packet numbers over the picture (an ImGui frame is being built).
void RenderOverlay();

// The EE execution provider's operations.
void CpuReset();
void CpuStep();
void CpuExecute();
void CpuExitExecution();

void TransferOnGifPath(uint32_t path, const uint8_t* data, uint32_t size);

} // namespace GSDumpReplayer
