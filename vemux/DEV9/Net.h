// The network as DEV9 drives it: starting, stopping and reconfiguring the active adapter with its
// receive thread, and the SMAP's calls into that adapter.
#pragma once

#include <mutex>

struct NetPacket;
struct VemuxConfig;

// Builds the adapter the settings choose and starts the receive thread; without an adapter the
// network is turned off in the configuration record.
void StartNetAdapter();
// Stops the receive thread and destroys the adapter; nothing when none runs.
void StopNetAdapter();
// Applies changed network settings: reloads the running adapter when its API and device are
// unchanged, replaces it otherwise, and starts or stops it with EthEnable.
void ReconfigureNetAdapter(const VemuxConfig& old);

// Held while a frame is stored into the SMAP, by the receive thread or an adapter's
// internal-server thread.
std::mutex& NetFrameLock();

// The SMAP's transmit path and PHY reset; nothing while no adapter runs.
void NetSendToAdapter(NetPacket* packet);
void NetResetAdapter();
