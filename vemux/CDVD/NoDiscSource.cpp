#include "vemux/CDVD/NoDiscSource.h"

#include "vemux/CDVD/CdvdSource.h"

namespace {

bool noDiscSourceOpen(std::string, Error*)
{
  return true;
}

bool PrecacheNothing(ProgressCallback*, Error*)
{
  return true;
}

} // namespace

// With no disc every read fails and the disc type is 0.
const CdvdSourceApi noDiscSourceApi = MakeDisclessSource(noDiscSourceOpen, PrecacheNothing);
