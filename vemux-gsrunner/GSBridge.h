// The bridge object behind the opaque GSBridge handle of the C interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "vemux-gsrunner/zelt_vemux_gs_bridge.h"
#include "vemux/GS/GSPrivilegedRegs.h"
#include "vemux/GS/Renderers/Common/GSVSyncMode.h"

// Created zeroed (with the initial values below) by create and freed by destroy. The host
// drives one bridge from its GS owner thread, so the object has no lock of its own.
struct GSBridge
{
  GSPrivilegedRegs regs{};  // handed to the GS when it opens
  std::vector<uint32_t> snapshot_pixels;  // what the pixels of GSBridgeFrame point into
  uint32_t snapshot_width = 0;   // configured size (0 = not configured), then the last picture's
  uint32_t snapshot_height = 0;
  uint64_t last_field = 0;         // field_index of the last vsync
  uint64_t snapshot_sequence = 0;  // snapshots delivered
  uint64_t fast_forward_field = 0; // field at which presentation vsync switches on (0 = none)
  GSVSyncMode vsync_kind = GSVSyncMode::FIFO;
  GSBridgeStats stats{sizeof(GSBridgeStats)};
  bool field_displayed = false;  // the last vsync's PMODE enabled a display circuit
  bool have_snapshot = false;    // a rendered snapshot has succeeded at least once
  bool direct_capable = false;   // the instantiated renderer is Vulkan or Direct3D 11
  bool hardware_capable = false; // the same condition, for the statistics
  bool direct_present = false;   // direct presentation registered for this bridge
  bool in_capture = false;       // a capture is running a snapshot
  bool fp_isolated = false;      // GS calls run under MXCSR 0x1F80
  bool full_frame = false;       // render mode full
  bool dof_log = false;          // per-field depth-of-field log
  uint64_t dof_forward_seen = 0; // depth-of-field counters at the last vsync
  uint64_t dof_return_seen = 0;
  bool first_submit_logged[3] = {};  // one per GIF path 1 to 3
  bool open = false;  // set as the last step of a successful create
};
static_assert(std::is_standard_layout_v<GSBridge>);
static_assert(offsetof(GSBridge, regs) == 0, "the bridge object begins with the register block");
