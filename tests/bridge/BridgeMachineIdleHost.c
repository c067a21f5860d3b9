/* A C11 host that loads the bridge library as a game runner does and checks that the machine the
 * library carries stays idle. Loading the library starts no thread, opens no file, maps no writable
 * and executable memory and changes no signal disposition, floating-point mode, working folder or
 * file mode mask. Neither loading it nor a bridge that draws fields on the software renderer
 * reserves any of the machine's memory: the data area that holds the EE and VU memories, the IOP
 * memory with its page tables, the virtual TLB's page map, the recompilers' code area. The
 * machine's own pointers to them are read through the library's symbol table. The data words
 * EEmem, IOPmem and VUmem are pointer-sized objects that hold 0 throughout.
 * Usage: BridgeMachineIdleHost <path of the library>. */
#define _GNU_SOURCE /* dladdr1, NSIG */

#include <dirent.h>
#include <dlfcn.h>
#include <elf.h>
#include <limits.h>
#include <link.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xmmintrin.h>

#include "tests/bridge/BridgeHost.h"
#include "tests/bridge/BridgeScene.h"

/* Whether `lines` (each line ending in a line feed, the first preceded by one) holds `line`. */
static int holds_line(const char* lines, const char* line)
{
  char wanted[PATH_MAX + 64];
  snprintf(wanted, sizeof(wanted), "\n%s\n", line);
  return strstr(lines, wanted) != NULL;
}

/* Each line of `after` that `before` lacks fails the check `what`. */
static void expect_no_new_lines(const char* before, char* after, const char* what)
{
  for (char* line = strtok(after, "\n"); line; line = strtok(NULL, "\n"))
    expect(holds_line(before, line), "%s: %s", what, line);
}

/* The ranges ("start-end") of the process's writable and executable mappings, one per line. */
static char* writable_executable_ranges(void)
{
  char* maps = read_whole_file("/proc/self/maps", NULL);
  char* ranges = calloc(1, maps ? strlen(maps) + 2 : 2);
  if (!maps || !ranges)
  {
    free(maps);
    return ranges;
  }
  strcat(ranges, "\n");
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

/* What a library may not change by being loaded. */
typedef struct ProcessState
{
  size_t threads;
  char* files; /* "descriptor target" lines */
  struct sigaction actions[NSIG];
  unsigned mxcsr;
  char folder[PATH_MAX];
  mode_t mask;
} ProcessState;

static ProcessState process_state(void)
{
  ProcessState state;
  memset(&state, 0, sizeof(state));
  DIR* tasks = opendir("/proc/self/task");
  for (struct dirent* entry = tasks ? readdir(tasks) : NULL; entry; entry = readdir(tasks))
    state.threads += entry->d_name[0] != '.';
  if (tasks)
    closedir(tasks);
  size_t size = 2;
  state.files = calloc(1, size);
  if (state.files)
    state.files[0] = '\n';
  DIR* files = opendir("/proc/self/fd");
  for (struct dirent* entry = files ? readdir(files) : NULL; entry && state.files; entry = readdir(files))
  {
    char link[300], target[PATH_MAX] = "";
    snprintf(link, sizeof(link), "/proc/self/fd/%s", entry->d_name);
    /* The listing's own descriptor aside. */
    if (entry->d_name[0] == '.' || atoi(entry->d_name) == dirfd(files) ||
        readlink(link, target, sizeof(target) - 1) < 0)
      continue;
    size += strlen(entry->d_name) + strlen(target) + 2;
    state.files = realloc(state.files, size);
    if (state.files)
      sprintf(state.files + strlen(state.files), "%s %s\n", entry->d_name, target);
  }
  if (files)
    closedir(files);
  for (int number = 1; number < NSIG; number++)
    sigaction(number, NULL, &state.actions[number]);
  state.mxcsr = _mm_getcsr();
  if (!getcwd(state.folder, sizeof(state.folder)))
    state.folder[0] = '\0';
  state.mask = umask(022);
  umask(state.mask);
  return state;
}

static void expect_same_process_state(const ProcessState* before, ProcessState* after)
{
  expect(after->threads == before->threads, "loading started %zu threads", after->threads - before->threads);
  expect(before->files && after->files, "the open files could not be listed");
  if (before->files && after->files)
    expect_no_new_lines(before->files, after->files, "loading opened a file");
  for (int number = 1; number < NSIG; number++)
    expect(after->actions[number].sa_handler == before->actions[number].sa_handler &&
               after->actions[number].sa_flags == before->actions[number].sa_flags,
           "loading changed the action of signal %d", number);
  expect(after->mxcsr == before->mxcsr, "loading changed MXCSR from 0x%X to 0x%X", before->mxcsr, after->mxcsr);
  expect(strcmp(after->folder, before->folder) == 0, "loading changed the working folder to %s", after->folder);
  expect(after->mask == before->mask, "loading changed the file mode mask to %o", (unsigned)after->mask);
}

/* The library file and where it is loaded, to find the symbols it does not export. */
static char* g_image;
static size_t g_image_size;
static uintptr_t g_bias;

static int read_symbol_table(const char* path)
{
  struct link_map* map = NULL;
  Dl_info info;
  g_image = read_whole_file(path, &g_image_size);
  if (!g_image || !dladdr1(api.ee_mem, &info, (void**)&map, RTLD_DL_LINKMAP) || !map)
    return 0;
  g_bias = map->l_addr;
  return 1;
}

/* The run-time address of a symbol of the library's own symbol table, or null. */
static void* library_symbol(const char* name)
{
  const Elf64_Ehdr* header = (const Elf64_Ehdr*)g_image;
  if (g_image_size < sizeof(*header) || header->e_shoff + header->e_shnum * sizeof(Elf64_Shdr) > g_image_size)
    return NULL;
  const Elf64_Shdr* sections = (const Elf64_Shdr*)(g_image + header->e_shoff);
  for (size_t i = 0; i < header->e_shnum; i++)
  {
    if (sections[i].sh_type != SHT_SYMTAB)
      continue;
    const Elf64_Sym* symbols = (const Elf64_Sym*)(g_image + sections[i].sh_offset);
    const char* names = g_image + sections[sections[i].sh_link].sh_offset;
    for (size_t s = 0; s < sections[i].sh_size / sizeof(Elf64_Sym); s++)
      if (strcmp(names + symbols[s].st_name, name) == 0)
        return (void*)(g_bias + symbols[s].st_value);
  }
  return NULL;
}

/* The machine's pointers to its memory blocks, null until a machine starts, and the guard word of
 * the recompilers' code area, which stays 0 until the area is first asked for. (Once the Vulkan
 * driver has compiled shaders, writable and executable mappings of its own are there too.) */
static const char* const kMachineBlocks[] = {"eeMemBase", "iopMemBase", "iopMemPageTables", "vtlbVirtualMap",
                                             "_ZGVZN18RecompilerCodeArea4BaseEP5ErrorE11reservation"};

static void expect_no_machine_memory(const char* when)
{
  for (size_t i = 0; i < sizeof(kMachineBlocks) / sizeof(kMachineBlocks[0]); i++)
  {
    void* const* pointer = library_symbol(kMachineBlocks[i]);
    expect(pointer != NULL, "%s is not in the library's symbol table", kMachineBlocks[i]);
    if (pointer)
      expect(*pointer == NULL, "%s: %s holds %p", when, kMachineBlocks[i], *pointer);
  }
  char* maps = read_whole_file("/proc/self/maps", NULL);
  expect(maps && !strstr(maps, "vemux-data-area"), "%s: the machine's data area is mapped", when);
  free(maps);
}

static void expect_data_words_hold_zero(const char* when)
{
  const struct
  {
    const char* name;
    void* const* word;
  } words[] = {{"EEmem", api.ee_mem}, {"IOPmem", api.iop_mem}, {"VUmem", api.vu_mem}};
  for (size_t i = 0; i < sizeof(words) / sizeof(words[0]); i++)
  {
    const ElfW(Sym)* symbol = NULL;
    Dl_info info;
    expect(dladdr1(words[i].word, &info, (void**)&symbol, RTLD_DL_SYMENT) && symbol &&
               strcmp(info.dli_sname, words[i].name) == 0,
           "%s is not an exported symbol of its own", words[i].name);
    if (symbol)
      expect(ELF64_ST_TYPE(symbol->st_info) == STT_OBJECT && symbol->st_size == sizeof(void*),
             "%s is not a pointer-sized object (type %u, %zu bytes)", words[i].name,
             (unsigned)ELF64_ST_TYPE(symbol->st_info), (size_t)symbol->st_size);
    expect(*words[i].word == NULL, "%s: %s holds %p", when, words[i].name, *words[i].word);
  }
}

int main(int argc, char** argv)
{
  if (!start_host(argc, argv))
    return 2;
  log_into_file("bridge.log");
  char* const rwx_before = writable_executable_ranges();
  ProcessState before = process_state();
  if (!load_library(argv[1]))
    return 1;
  ProcessState after = process_state();
  expect_same_process_state(&before, &after);
  char* const rwx_after = writable_executable_ranges();
  expect(rwx_before && rwx_after, "/proc/self/maps could not be read");
  if (rwx_before && rwx_after)
    expect_no_new_lines(rwx_before, rwx_after, "loading mapped writable and executable memory");
  expect(read_symbol_table(argv[1]), "the library's symbol table could not be read");
  if (!g_image)
    return finish_host("");
  expect_no_machine_memory("after loading");
  expect_data_words_hold_zero("after loading");

  GSBridge* const bridge = create_software_bridge(0, 0, 0);
  expect(bridge != NULL, "the software bridge was not created");
  if (bridge)
  {
    const SceneCalls calls = {api.submit, api.vsync, api.snapshot};
    GSBridgeFrame frame;
    char err[256] = "";
    expect(scene_draw_and_snapshot(bridge, &calls, &frame, err, sizeof(err)), "the scene was not drawn: %s", err);
    api.destroy(bridge);
  }
  expect_no_machine_memory("after a bridge drew fields");
  expect_data_words_hold_zero("after a bridge drew fields");
  free(before.files);
  free(after.files);
  free(rwx_before);
  free(rwx_after);
  free(g_image);
  return finish_host("the machine stayed idle");
}
