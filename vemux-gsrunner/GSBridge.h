// The bridge object behind the opaque GSBridge handle of the C interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "vemux-gsrunner/zelt_vemux_gs_bridge.h"

// The 8 KiB GS privileged register space as the hardware maps it. The GS reads the display
// registers from it and may change CSR and SIGLBLID while it processes packets; everything not
// named here stays zero.
struct GSPrivilegedRegs
{
  uint64_t PMODE, pad_pmode;
  uint64_t SMODE1, pad_smode1;
  uint64_t SMODE2, pad_smode2;
  uint64_t SRFSH, pad_srfsh;
  uint64_t SYNCH1, pad_synch1;
  uint64_t SYNCH2, pad_synch2;
  uint64_t SYNCV, pad_syncv;
  uint64_t DISPFB1, pad_dispfb1;
  uint64_t DISPLAY1, pad_display1;
  uint64_t DISPFB2, pad_dispfb2;
  uint64_t DISPLAY2, pad_display2;
  uint64_t EXTBUF, pad_extbuf;
  uint64_t EXTDATA, pad_extdata;
  uint64_t EXTWRITE, pad_extwrite;
  uint64_t BGCOLOR, pad_bgcolor;
  uint8_t gap_display[0x1000 - 0x0F0];
  uint64_t CSR, pad_csr;
  uint64_t IMR, pad_imr;
  uint8_t gap_imr[0x1040 - 0x1020];
  uint64_t BUSDIR, pad_busdir;
  uint8_t gap_busdir[0x1080 - 0x1050];
  uint64_t SIGLBLID, pad_siglblid;
  uint8_t gap_end[0x2000 - 0x1090];
};
static_assert(sizeof(GSPrivilegedRegs) == 0x2000);
static_assert(offsetof(GSPrivilegedRegs, SMODE1) == 0x010);
static_assert(offsetof(GSPrivilegedRegs, SYNCV) == 0x060);
static_assert(offsetof(GSPrivilegedRegs, DISPFB1) == 0x070);
static_assert(offsetof(GSPrivilegedRegs, DISPLAY2) == 0x0A0);
static_assert(offsetof(GSPrivilegedRegs, BGCOLOR) == 0x0E0);
static_assert(offsetof(GSPrivilegedRegs, CSR) == 0x1000);
static_assert(offsetof(GSPrivilegedRegs, IMR) == 0x1010);
static_assert(offsetof(GSPrivilegedRegs, BUSDIR) == 0x1040);
static_assert(offsetof(GSPrivilegedRegs, SIGLBLID) == 0x1080);

// Presentation vsync modes as the GS device takes them.
enum class GSVSyncMode : uint8_t
{
  Off = 0,
  FIFO = 1,
  Mailbox = 2,
};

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
