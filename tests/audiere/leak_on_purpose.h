// Marks an object a test leaks on purpose (a process that exits or a library that unloads with
// sounds still held), so that LeakSanitizer does not report it.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define LEAK_ON_PURPOSE(p) __lsan_ignore_object(p)
#else
#define LEAK_ON_PURPOSE(p) (void)(p)
#endif
