#include "common/Error.h"
#include "vemux/CDVD/CdvdSource.h"
#include "vemux/CDVD/NoDiscSource.h"
#include "vemux/Host.h"

// The physical disc source. Reading a host optical drive is not available here: opening fails
// with a clear error, so a virtual machine never starts on a drive it cannot read, and every
// other operation answers as with no disc.
namespace {

bool Open(std::string, Error* error)
{
  Error::ReportText(error, "Reading discs from an optical drive is not available.");
  return false;
}

bool Precache(ProgressCallback*, Error* error)
{
  Error::ReportTextView(error, Host::LookupTranslationAsView("CDVD", "Precaching is not supported for discs."));
  return false;
}

} // namespace

const CdvdSourceApi discSourceApi = MakeDisclessSource(Open, Precache);
