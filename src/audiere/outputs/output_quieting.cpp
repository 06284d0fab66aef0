#include "outputs/output_quieting.h"

#include <alsa/asoundlib.h>

#include <cstdlib>
#include <mutex>

#include "engine/library_teardown.h"

namespace audiere {
namespace {

constinit std::once_flag quietened;

void silentAlsaError(const char*, int, const char*, int, const char*, ...) {}

// The handler lives in this library: alsa-lib must not call it after an unload.
void restoreAlsaHandler() { snd_lib_error_set_handler(nullptr); }

}  // namespace

void quietenOutputLibraries() {
  std::call_once(quietened, [] {
    snd_lib_error_set_handler(silentAlsaError);
    atLibraryTeardown(restoreAlsaHandler);
    // OpenAL Soft reads its log level once, at its first call; 0 turns its "(EE)" lines off.
    setenv("ALSOFT_LOGLEVEL", "0", 0);
  });
}

}  // namespace audiere
