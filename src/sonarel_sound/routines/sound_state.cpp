// SONAREL_SOUND_STOP and SONAREL_SOUND_PLAYING(): every array sound at once.
#include "audio/module_sounds.h"
#include "routines/routines.h"

namespace sonarel_sound {

void sonarelSoundStop(int, idl::Variable*[], idl::KeywordList*) { moduleSounds().stopAll(); }

idl::Variable* sonarelSoundPlaying(int, idl::Variable*[], idl::KeywordList*) {
  return idl::TempInteger(moduleSounds().anyPlaying() ? 1 : 0);
}

}  // namespace sonarel_sound
