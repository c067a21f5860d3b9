// The GS thread's links of a boot without a window: recorded GS calls over the EE side's
// registers, with VU1's PATH1 packets taken from the VU1 thread as the machine's own links take
// them, so that the GS thread waits for each program "vuThread" runs and goes on when it ends.
#pragma once

#include "vemux/EE/EeDeviceFakes.h"
#include "vemux/VU/VuThreadGsLinks.h"

using BootMachineGsLinks = VuThreadGsLinks<EeGSThreadLinks>;
