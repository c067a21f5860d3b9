// Routes the on-screen messages of code built before the UI layer into the UI layer's queue.
#pragma once

// Installs the message poster of the Vulkan device; safe to call more than once.
void InstallBridgeOSDMessagePoster();
