/* What every host program of the bridge does first: a private home folder for the emulator's
 * folders and log, then the library loaded with dlopen and its exports looked up. C11. */
#ifndef VEMUX_TESTS_BRIDGE_BRIDGE_HOST_SET_UP_H
#define VEMUX_TESTS_BRIDGE_BRIDGE_HOST_SET_UP_H

#include <stddef.h>

typedef struct BridgeSymbol
{
  const char* name;
  void* slot; /* where the address goes: a pointer to a function pointer */
} BridgeSymbol;

/* Makes a fresh folder under /tmp whose name starts with `prefix`, and points HOME,
 * XDG_CONFIG_HOME and the bridge's log file into it, with the console log off. 0 on failure. */
int bridge_host_make_home(const char* prefix, char* home, size_t home_size);

/* Removes the folder bridge_host_make_home made. */
void bridge_host_remove_home(const char* home);

/* Keeps Mesa's software Vulkan driver loaded for the life of the process. The Vulkan loader
 * unloads it each time an instance goes; what the driver keeps in its own globals then looks lost
 * to the leak checker of sanitizer builds. Nothing happens where the driver is not installed. */
void bridge_host_pin_software_vulkan_driver(void);

/* dlopen of the library and every symbol looked up; 0 (with the reason on standard error) when
 * the library or any symbol is missing. */
int bridge_host_load(const char* path, const BridgeSymbol* symbols, size_t count);

#endif
