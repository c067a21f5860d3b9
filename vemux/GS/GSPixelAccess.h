#pragma once

struct GSFormatInfo;

// Writes the seven per-pixel slots (read_pixel .. write_frame_at) of all 64 format records.
void GSInstallPixelFunctions(GSFormatInfo (&table)[64]);
