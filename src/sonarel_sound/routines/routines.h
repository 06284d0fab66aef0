// The module's routines, with the signatures of IDL_SYSRTN_FUN and IDL_SYSRTN_PRO.
#pragma once

#include "idl_c_api.h"

namespace sonarel_sound {

// SONAREL_SOUND, data, rate [, /SCALE] [, VOLUME=v] [, PAN=p] [, /LOOP] [, /WAIT]
void sonarelSound(int argc, IDL_VARIABLE* argv[], char* argk);
// SONAREL_SOUND_STOP: every array sound.
void sonarelSoundStop(int argc, IDL_VARIABLE* argv[], char* argk);
// SONAREL_SOUND_PLAYING(): 1 while an array sound plays, else 0.
IDL_VARIABLE* sonarelSoundPlaying(int argc, IDL_VARIABLE* argv[], char* argk);

}  // namespace sonarel_sound
