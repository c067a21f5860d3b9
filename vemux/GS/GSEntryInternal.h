#pragma once

// Shared between the GS entry layer's sources.

// The local memory's own options follow every change of the GS options.
void GSApplyLocalMemoryOptions();
