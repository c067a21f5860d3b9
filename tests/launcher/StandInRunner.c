/* A stand-in game runner: reports on standard error what the launcher handed it (arguments,
 * working folder, where its standard streams lead, other open descriptors, the KELX_ and
 * STANDIN_ variables, and the settings.ini it finds), stays STANDIN_SLEEP_MS milliseconds (not
 * ending on SIGTERM when STANDIN_IGNORE_TERM is set; ending STANDIN_TERM_DELAY_MS milliseconds
 * after SIGTERM with exit code 3 when that is set), then exits with the code named by
 * STANDIN_EXIT_CODE (0 when unset). Standard error is the launcher's captures/last_run.log.
 *
 * With STANDIN_GAME_MS it first starts a game process of its own that stays that long and writes
 * its process id into the file STANDIN_GAME_PID; with STANDIN_DETACH the runner then exits at
 * once, otherwise it waits for the game as a wrapper does. */
#define _GNU_SOURCE
#include <dirent.h>
#include <signal.h>
#include <time.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

static void reportStream(int fd)
{
  char link[64], target[4096];
  snprintf(link, sizeof(link), "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, target, sizeof(target) - 1);
  if (n < 0) {
    fprintf(stderr, "fd %d: closed\n", fd);
    return;
  }
  target[n] = '\0';
  fprintf(stderr, "fd %d: %s\n", fd, target);
}

static void reportOtherDescriptors(void)
{
  DIR* dir = opendir("/proc/self/fd");
  int count = 0;
  fputs("other fds:", stderr);
  for (struct dirent* e; dir && (e = readdir(dir)) != NULL;) {
    const int fd = atoi(e->d_name);
    if (e->d_name[0] == '.' || fd <= 2 || fd == dirfd(dir))
      continue;
    fprintf(stderr, " %d", fd);
    ++count;
  }
  fputs(count ? "\n" : " none\n", stderr);
  if (dir)
    closedir(dir);
}

static void reportSettings(void)
{
  FILE* f = fopen("settings.ini", "r");
  if (!f) {
    fputs("settings.ini: missing\n", stderr);
    return;
  }
  fputs("settings.ini:\n", stderr);
  char line[1024];
  while (fgets(line, sizeof(line), f))
    fprintf(stderr, "  %s", line);
  fclose(f);
}

static volatile sig_atomic_t termed = 0;

static void onTerm(int signal)
{
  (void)signal;
  termed = 1;
}

static void sleepMs(long ms)
{
  struct timespec wait = {ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&wait, &wait) != 0) {
  }
}

/* Stays ms milliseconds; with a delay after SIGTERM, ends that long after one arrives. */
static void stay(long ms)
{
  const char* termDelay = getenv("STANDIN_TERM_DELAY_MS");
  if (!termDelay) {
    sleepMs(ms);
    return;
  }
  for (long waited = 0; waited < ms && !termed; waited += 10)
    sleepMs(10);
  if (termed) {
    sleepMs(atol(termDelay));
    fprintf(stderr, "ended after the request\n");
    fflush(stderr);
    _exit(3);
  }
}

static void startGame(long ms)
{
  const pid_t game = fork();
  if (game == 0) {
    const char* pidFile = getenv("STANDIN_GAME_PID");
    FILE* f = pidFile ? fopen(pidFile, "w") : NULL;
    if (f) {
      fprintf(f, "%ld\n", (long)getpid());
      fclose(f);
    }
    sleepMs(ms);
    _exit(0);
  }
  if (!getenv("STANDIN_DETACH") && game > 0) {
    int status = 0;
    while (waitpid(game, &status, 0) < 0) {
    }
  }
}

int main(int argc, char** argv)
{
  if (getenv("STANDIN_IGNORE_TERM"))
    signal(SIGTERM, SIG_IGN);
  else if (getenv("STANDIN_TERM_DELAY_MS"))
    signal(SIGTERM, onTerm);
  fprintf(stderr, "stand-in runner\n");
  for (int i = 0; i < argc; ++i)
    fprintf(stderr, "arg %d: %s\n", i, argv[i]);
  char cwd[4096];
  fprintf(stderr, "cwd: %s\n", getcwd(cwd, sizeof(cwd)) ? cwd : "(unknown)");
  for (int fd = 0; fd < 3; ++fd)
    reportStream(fd);
  reportOtherDescriptors();
  for (char** e = environ; *e; ++e)
    if (strncmp(*e, "KELX_", 5) == 0 || strncmp(*e, "STANDIN_", 8) == 0)
      fprintf(stderr, "env: %s\n", *e);
  reportSettings();
  fflush(stderr);
  const char* gameMs = getenv("STANDIN_GAME_MS");
  if (gameMs)
    startGame(atol(gameMs));
  const char* stayMs = getenv("STANDIN_SLEEP_MS");
  if (stayMs)
    stay(atol(stayMs));
  fflush(stderr);
  const char* code = getenv("STANDIN_EXIT_CODE");
  const int exitCode = code ? atoi(code) : 0;
  fprintf(stderr, "exit code: %d\n", exitCode);
  return exitCode;
}
