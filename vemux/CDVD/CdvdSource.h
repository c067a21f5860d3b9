#pragma once

#include "vemux/CDVD/CdvdTypes.h"

#include <cstdint>
#include <string>

class Error;
class OutputIsoFile;
class ProgressCallback;

// The sources, indexed by CdvdSourceType: the image file, the host's optical drive, no disc.
extern const CdvdSourceApi isoSourceApi;
extern const CdvdSourceApi discSourceApi;
extern const CdvdSourceApi noDiscSourceApi;
extern const CdvdSourceApi* const cdvdSourceApiTable[3];

// The current source; null until the first cdvdSelectSource. The game list points it at the
// image source itself to identify an image.
extern const CdvdSourceApi* cdvdActiveSource;
// The current source, or the no-disc source while none is selected.
const CdvdSourceApi& cdvdCurrentSource();
// Records the sectors the drive reads while block dumping is on.
extern OutputIsoFile cdvdBlockDumpFile;

// The lock that marks one virtual machine as the owner of the CDVD system.
bool cdvdTryLockSystem(Error* error);
void cdvdUnlockSystem();

// One path per source type. Setting a path on a removable drive warns about its speed.
void cdvdSetSourcePath(CdvdSourceType type, std::string path);
const std::string& cdvdSourcePath(CdvdSourceType type);
void cdvdClearSourcePaths();
CdvdSourceType cdvdActiveSourceType();

// Closes the current source (and the block dump) and makes `type` current without opening it.
void cdvdSelectSource(CdvdSourceType type);
// Opens the current source with its path, detects the disc and starts a block dump when dumping
// is on.
bool cdvdOpenSource(Error* error);
void cdvdCloseSource();
bool cdvdPrecacheSource(ProgressCallback* progress, Error* error);

// The disc type of the current source (a CdvdDiscType, or -1 when sector 16 of a disc without
// data tracks could not be read), remembered until the cache is reset.
int32_t cdvdDetectDiscType();
void cdvdResetDiscTypeCache();
