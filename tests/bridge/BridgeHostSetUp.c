#define _GNU_SOURCE /* RTLD_NODELETE */

#include "BridgeHostSetUp.h"

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

int bridge_host_make_home(const char* prefix, char* home, size_t home_size)
{
  if (snprintf(home, home_size, "/tmp/%s-XXXXXX", prefix) >= (int)home_size || !mkdtemp(home))
    return 0;
  setenv("HOME", home, 1);
  setenv("XDG_CONFIG_HOME", home, 1);
  /* The process set-up makes the emulator's folders under the documents folder. */
  char path[512];
  snprintf(path, sizeof(path), "%s/Documents", home);
  mkdir(path, 0700);
  setenv("VEMUX_NOCONSOLE", "1", 1);
  snprintf(path, sizeof(path), "%s/bridge.log", home);
  setenv("ZELT_VEMUX_GS_LOG_FILE", path, 1);
  return 1;
}

void bridge_host_remove_home(const char* home)
{
  char command[600];
  snprintf(command, sizeof(command), "rm -rf '%s'", home);
  if (system(command) != 0)
    fprintf(stderr, "could not remove %s\n", home);
}

void bridge_host_pin_software_vulkan_driver(void)
{
  /* Never closed: RTLD_NODELETE keeps it even past a dlclose of this handle. */
  (void)dlopen("libvulkan_lvp.so", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
}

int bridge_host_load(const char* path, const BridgeSymbol* symbols, size_t count)
{
  void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!library)
  {
    fprintf(stderr, "dlopen failed: %s\n", dlerror());
    return 0;
  }
  int found = 1;
  for (size_t i = 0; i < count; i++)
  {
    void* address = dlsym(library, symbols[i].name);
    if (!address)
    {
      fprintf(stderr, "missing export %s\n", symbols[i].name);
      found = 0;
    }
    /* POSIX guarantees that a data pointer from dlsym converts to a function pointer. */
    memcpy(symbols[i].slot, &address, sizeof(address));
  }
  return found;
}
