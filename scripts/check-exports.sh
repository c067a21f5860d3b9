#!/usr/bin/env bash
# Fails unless the bridge library exports exactly its C interface and data words.
set -euo pipefail
lib=$1
required="
AmdPowerXpressRequestHighPerformance
EEmem
IOPmem
NvOptimusEnablement
VUmem
zelt_vemux_gs_bridge_capture
zelt_vemux_gs_bridge_create
zelt_vemux_gs_bridge_destroy
zelt_vemux_gs_bridge_get_stats
zelt_vemux_gs_bridge_owner_command
zelt_vemux_gs_bridge_owner_thread_init
zelt_vemux_gs_bridge_prepare_owner_surface
zelt_vemux_gs_bridge_pump_main_thread
zelt_vemux_gs_bridge_read_local_memory
zelt_vemux_gs_bridge_readback
zelt_vemux_gs_bridge_reset_gs
zelt_vemux_gs_bridge_resize
zelt_vemux_gs_bridge_restore_local_memory
zelt_vemux_gs_bridge_set_overlay
zelt_vemux_gs_bridge_snapshot
zelt_vemux_gs_bridge_snapshot_local_memory
zelt_vemux_gs_bridge_submit
zelt_vemux_gs_bridge_update_options
zelt_vemux_gs_bridge_version
zelt_vemux_gs_bridge_vsync"
exported=$(nm -D --defined-only "$lib" | awk '{print $3}' | sort)
missing=$(comm -23 <(echo "$required" | sed '/^$/d' | sort) <(echo "$exported"))
extra=$(comm -13 <(echo "$required" | sed '/^$/d' | sort) <(echo "$exported"))
status=0
if [ -n "$missing" ]; then echo "missing exports in $lib:"; echo "$missing"; status=1; fi
if [ -n "$extra" ]; then echo "unexpected exports in $lib:"; echo "$extra"; status=1; fi
echo "exports of $(basename "$lib"):"; echo "$exported" | sed 's/^/  /'
exit $status
