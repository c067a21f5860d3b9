/* The C interface of the zelt-vemux-gs-bridge library, for hosts written in C11 or C++. */
#ifndef ZELT_VEMUX_GS_BRIDGE_H
#define ZELT_VEMUX_GS_BRIDGE_H

#include <stdint.h>

#if defined(ZELT_VEMUX_GS_BRIDGE_BUILD)
#define ZELT_VEMUX_GS_BRIDGE_API __attribute__((visibility("default")))
#else
#define ZELT_VEMUX_GS_BRIDGE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The interface version of the records below. */
ZELT_VEMUX_GS_BRIDGE_API uint32_t zelt_vemux_gs_bridge_version(void);

/* Hybrid-graphics drivers run a process that exports these words on the high-performance GPU. */
ZELT_VEMUX_GS_BRIDGE_API extern const uint32_t NvOptimusEnablement;
ZELT_VEMUX_GS_BRIDGE_API extern const uint32_t AmdPowerXpressRequestHighPerformance;

#ifdef __cplusplus
}
#endif

#endif
