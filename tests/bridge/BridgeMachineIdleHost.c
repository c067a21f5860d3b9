/* A C11 host that loads the bridge library, creates a bridge on the software renderer and destroys
 * it, and checks that no writable and executable memory appeared on the way: the recompilers' code
 * area is reserved only when a recompiler first asks for it, and nothing on the bridge interface
 * does. Usage: BridgeCodeAreaHost <path of the library>. */
#define _POSIX_C_SOURCE 200809L

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tests/bridge/BridgeHost.h"

/* The ranges ("start-end") of the process's writable and executable mappings, one per line. */
static char* writable_executable_ranges(void)
{
  char* maps = read_whole_file("/proc/self/maps", NULL);
  char* ranges = calloc(1, maps ? strlen(maps) + 1 : 1);
  if (!maps || !ranges)
  {
    free(maps);
    return ranges;
  }
  for (char* line = strtok(maps, "\n"); line; line = strtok(NULL, "\n"))
  {
    char range[64], permissions[8];
    if (sscanf(line, "%63s %7s", range, permissions) == 2 && strncmp(permissions, "rwx", 3) == 0)
    {
      strcat(ranges, range);
      strcat(ranges, "\n");
    }
  }
  free(maps);
  return ranges;
}

int main(int argc, char** argv)
{
  if (!start_host(argc, argv))
    return 2;
  log_into_file("bridge.log");
  char* const before = writable_executable_ranges();
  if (!load_library(argv[1]))
    return 1;
  GSBridge* const bridge = create_software_bridge(0, 0, 0);
  expect(bridge != NULL, "the software bridge was not created");
  if (bridge)
    api.destroy(bridge);
  char* const after = writable_executable_ranges();
  expect(before && after, "/proc/self/maps could not be read");
  for (char* line = after ? strtok(after, "\n") : NULL; line; line = strtok(NULL, "\n"))
    expect(strstr(before, line) != NULL, "a writable and executable mapping appeared: %s", line);
  free(before);
  free(after);
  return finish_host("the bridge reserved no code area");
}
