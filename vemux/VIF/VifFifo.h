// The words a VIF's FIFO port holds for a command that waits.
#pragma once

#include <cstdint>

// Forgets them (unit resets).
void vifFifoDrop(uint32_t unit);
