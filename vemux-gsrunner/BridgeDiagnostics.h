// The bridge's diagnostics files, process-wide: the per-field counters of ZELT_GATE4_GS_COUNTERS
// and the field captures of ZELT_GATE4_GS_CAPTURE_DIR / _FIELDS. Armed by every create, fed by
// the per-field calls, written at destroy or at process exit. GS owner thread only.
#pragma once

#include <cstdint>

// Once per process: frees the diagnostics state at exit (after the exit writer has run).
void RegisterBridgeDiagnosticsRelease();
// The last step of a successful create.
void SetUpBridgeDiagnostics();
// Destroy: the capture totals and the counters file, unless already written for this create.
void WritePendingBridgeDiagnostics();

// Whether submit, readback and read_local_memory count (and time) their work.
bool BridgeFieldCountersOn();
void CountBridgePacket(uint32_t bytes, uint64_t ns, bool result_changed);
void CountBridgeReadback();
void CountBridgeLocalRead(uint32_t bytes, uint64_t ns);
// Around GSvsync and the HUD steps; only while the counters are on.
void BeginBridgeFieldRow();
void EndBridgeFieldRow(uint64_t field_index, uint32_t parity);

// A displayed field in the capture ranges is rendered at internal resolution and written raw.
void CaptureBridgeField(uint64_t field_index);
// Capture totals since the process started.
uint64_t BridgeCaptureFiles();
uint64_t BridgeCaptureFailures();
