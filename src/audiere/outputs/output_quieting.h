// Keeps alsa-lib and OpenAL Soft from printing on stderr what the user cannot act on (a dozen
// lines when the machine has no sound card). Called before the library's first OpenAL call.
#pragma once

namespace audiere {

// Installs a silent ALSA error handler and, unless the user set ALSOFT_LOGLEVEL, sets it to 0
// before OpenAL reads it; once per process. The handler is removed at library teardown.
void quietenOutputLibraries();

}  // namespace audiere
