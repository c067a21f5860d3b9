#pragma once

#include <string>

class Error;
class IsoImageFile;

// The image the image source serves; it lives for the whole process.
extern IsoImageFile isoSourceImage;

// Opens the image for the image source; the game list calls it directly to identify an image.
bool isoSourceOpen(std::string path, Error* error);
