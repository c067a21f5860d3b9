// Snapshots of the guest kernels' threads on both processors and of the IOP's loaded modules, walked
// from their own structures in emulated memory on each request. Every failure gives an empty list.
// The reads take no lock: the machine may run while a list is built.
#pragma once

#include "vemux/debugger/DebugInterface.h"

#include <memory>
#include <vector>

std::vector<std::unique_ptr<BiosThread>> CollectEeThreads();
std::vector<std::unique_ptr<BiosThread>> CollectIopThreads();
std::vector<IopModuleRecord> CollectIopModules();
