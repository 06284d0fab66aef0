// The module's routines, with the signatures of idl::FunctionEntry and idl::ProcedureEntry.
#pragma once

#include "host_operations.h"

namespace sonarel_sound {

// SONAREL_SOUND, data, rate [, /SCALE] [, VOLUME=v] [, PAN=p] [, /LOOP] [, /WAIT]
void sonarelSound(int argc, idl::Variable* argv[], idl::KeywordList* argk);
// SONAREL_SOUND_STOP: every array sound.
void sonarelSoundStop(int argc, idl::Variable* argv[], idl::KeywordList* argk);
// SONAREL_SOUND_PLAYING(): 1 while an array sound plays, else 0.
idl::Variable* sonarelSoundPlaying(int argc, idl::Variable* argv[], idl::KeywordList* argk);

}  // namespace sonarel_sound
