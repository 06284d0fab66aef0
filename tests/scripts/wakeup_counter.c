/* Counts the process's waits (nanosleep, clock_nanosleep, poll, ppoll, select, pselect): each
   return from one is a wake-up. LD_PRELOADed by interrupt.sh; the count goes to the file named by
   WAKEUP_COUNT_FILE at exit. A kernel's own context-switch counters cannot be relied on (some
   virtual machines keep them at zero). */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/select.h>
#include <time.h>

static atomic_long waits;

#define FORWARD(ret, name, params, args)                        \
  ret name params {                                             \
    static ret(*real) params;                                   \
    if (!real) *(void**)&real = dlsym(RTLD_NEXT, #name);        \
    atomic_fetch_add(&waits, 1);                                \
    return real args;                                           \
  }

FORWARD(int, nanosleep, (const struct timespec* t, struct timespec* rem), (t, rem))
FORWARD(int, clock_nanosleep, (clockid_t c, int f, const struct timespec* t, struct timespec* rem), (c, f, t, rem))
FORWARD(int, poll, (struct pollfd* fds, nfds_t n, int ms), (fds, n, ms))
FORWARD(int, ppoll, (struct pollfd* fds, nfds_t n, const struct timespec* t, const sigset_t* m), (fds, n, t, m))
FORWARD(int, select, (int n, fd_set* r, fd_set* w, fd_set* e, struct timeval* t), (n, r, w, e, t))
FORWARD(int, pselect, (int n, fd_set* r, fd_set* w, fd_set* e, const struct timespec* t, const sigset_t* m),
        (n, r, w, e, t, m))

__attribute__((destructor)) static void report(void) {
  const char* path = getenv("WAKEUP_COUNT_FILE");
  FILE* f = path ? fopen(path, "w") : NULL;
  if (!f) return;
  fprintf(f, "%ld\n", atomic_load(&waits));
  fclose(f);
}
