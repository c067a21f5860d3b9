#pragma once

struct GSFormatInfo;

// Writes every field of all 64 format records except the per-pixel and per-level function
// slots: layouts, masks, shifts, XORs, sizes, bits per pixel, format class and channel mask.
void GSFillFormatGeometry(GSFormatInfo (&table)[64]);
