#include "vemux/GS/GSHash.h"

// The hash code is compiled into this translation unit with internal linkage, so each vector
// level gets its own copy built with its own instructions.
#define XXH_INLINE_ALL
#include <xxhash.h>

static_assert(sizeof(XXH3_state_t) <= sizeof(GSHashState) && alignof(XXH3_state_t) <= alignof(GSHashState));

namespace VEMUX_ISA::GSHash {

uint64_t Hash64(const void* data, size_t size)
{
  return XXH3_64bits(data, size);
}

bool Reset(GSHashState* state)
{
  return XXH3_64bits_reset(reinterpret_cast<XXH3_state_t*>(state)) == XXH_OK;
}

bool Update(GSHashState* state, const void* data, size_t size)
{
  return XXH3_64bits_update(reinterpret_cast<XXH3_state_t*>(state), data, size) == XXH_OK;
}

uint64_t Digest(const GSHashState* state)
{
  return XXH3_64bits_digest(reinterpret_cast<const XXH3_state_t*>(state));
}

} // namespace VEMUX_ISA::GSHash
