// The labels the settings show for the backends and expansion modes. They are translated, so they
// are built into the configuration library beside the translation look-up.
#include "vemux/SPU2/AudioStream.h"

#include "vemux/Host/Host.h"

#include <iterator>

namespace {

constexpr const char* kBackendDisplayNames[] = {"Null (No Output)", "Cubeb", "SDL"};
constexpr const char* kExpansionModeDisplayNames[] = {
  "Disabled (Stereo)", "Stereo with LFE", "Quadraphonic", "Quadraphonic with LFE", "5.1 Surround", "7.1 Surround",
};

template <size_t N>
const char* DisplayNameAt(const char* const (&names)[N], size_t index)
{
  return index < N ? Host::LookupTranslationAsCString("AudioStream", names[index]) : "";
}

} // namespace

const char* AudioStream::BackendDisplayNameOf(AudioBackend backend)
{
  return DisplayNameAt(kBackendDisplayNames, static_cast<size_t>(backend));
}

const char* AudioStream::ExpansionModeDisplayNameOf(AudioExpansionMode mode)
{
  return DisplayNameAt(kExpansionModeDisplayNames, static_cast<size_t>(mode));
}
