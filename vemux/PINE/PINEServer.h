// The PINE server: one background thread, "PINE Server", that accepts TCP connections on
// 127.0.0.1 and the slot's port and serves one client at a time with the message layer of
// PINEProtocol.h. Start and Stop come from the VM manager's thread.
#pragma once

#include "vemux/PINE/PINEProtocol.h"

namespace PINEServer {

// False after a logged failure; the server is then stopped.
bool Start(int slot);
// Stops the server and waits for its thread; harmless when it is not running.
void Stop();
bool IsRunning();
// The slot of the last start (0 before any).
int CurrentSlot();

void ServerThreadMain();
// Serves the connected client until it goes away or the server stops.
void ServeClient();

} // namespace PINEServer
