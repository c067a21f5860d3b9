#include "vemux/CDVD/CdvdDrive.h"

#include "vemux/CDVD/CdvdSource.h"

// A disc change as far as the source layer goes: the cached type is dropped and the new disc is
// detected, asking the source again.
void cdvdOnNewDisc()
{
  cdvdResetDiscTypeCache();
  cdvdDetectDiscType();
}
