// SONAREL_SOUND_STOP and SONAREL_SOUND_PLAYING(): every array sound at once.
#include "audio/module_sounds.h"
#include "routines/routines.h"

namespace sonarel_sound {

void sonarelSoundStop(int, IDL_VARIABLE*[], char*) { moduleSounds().stopAll(); }

IDL_VARIABLE* sonarelSoundPlaying(int, IDL_VARIABLE*[], char*) {
  return IDL_GettmpInt(moduleSounds().anyPlaying() ? 1 : 0);
}

}  // namespace sonarel_sound
