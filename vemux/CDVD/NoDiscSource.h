#pragma once

#include "vemux/CDVD/CdvdTypes.h"

#include <cstdint>

// The bodies of the no-disc source, which any source without a disc to offer shares: an empty
// close, a failure (-1) for every read and query, and 0 for the disc type and tray operations.
inline void noDiscSourceClose()
{
}

template <typename... Args>
int32_t noDiscSourceFail(Args...)
{
  return -1;
}

inline int32_t noDiscSourceZero()
{
  return 0;
}

inline void noDiscSourceIgnoreHandler(void (*)())
{
}

// A source that has no disc: the given open and precache, the no-disc bodies for the rest.
constexpr CdvdSourceApi MakeDisclessSource(bool (*open)(std::string, Error*),
                                           bool (*precache)(ProgressCallback*, Error*))
{
  return {
    noDiscSourceClose,
    open,
    precache,
    noDiscSourceFail<uint32_t, int32_t>,
    noDiscSourceFail<uint8_t*>,
    noDiscSourceFail<uint32_t, CdvdSubchannelQ*>,
    noDiscSourceFail<CdvdTrackRange*>,
    noDiscSourceFail<uint8_t, CdvdTrackInfo*>,
    noDiscSourceFail<uint8_t*>,
    noDiscSourceZero,
    noDiscSourceZero,
    noDiscSourceZero,
    noDiscSourceZero,
    noDiscSourceIgnoreHandler,
    noDiscSourceFail<uint8_t*, uint32_t, int32_t>,
    noDiscSourceFail<int32_t*, uint32_t*>,
  };
}
