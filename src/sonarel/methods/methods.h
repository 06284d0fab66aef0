// The routines of the SONAREL class and the test function, as the routine tables name them.
#pragma once

#include "idl_c_api.h"

namespace sonarel {

// Functions.
IDL_VARIABLE* testCallback(int argc, IDL_VARIABLE* argv[], char* argk);       // TESTCALLBACK
IDL_VARIABLE* sonarelInit(int argc, IDL_VARIABLE* argv[], char* argk);        // SONAREL::INIT
IDL_VARIABLE* sonarelIsPlaying(int argc, IDL_VARIABLE* argv[], char* argk);   // SONAREL::ISPLAYING

// Procedures.
void sonarelCleanup(int argc, IDL_VARIABLE* argv[], char* argk);       // SONAREL::CLEANUP
void sonarelGetProperty(int argc, IDL_VARIABLE* argv[], char* argk);   // SONAREL::GETPROPERTY
void sonarelLoadFile(int argc, IDL_VARIABLE* argv[], char* argk);      // SONAREL::LOADFILE
void sonarelPause(int argc, IDL_VARIABLE* argv[], char* argk);         // SONAREL::PAUSE
void sonarelPan(int argc, IDL_VARIABLE* argv[], char* argk);           // SONAREL::PAN
void sonarelPlay(int argc, IDL_VARIABLE* argv[], char* argk);          // SONAREL::PLAY
void sonarelResume(int argc, IDL_VARIABLE* argv[], char* argk);        // SONAREL::RESUME
void sonarelRewind(int argc, IDL_VARIABLE* argv[], char* argk);        // SONAREL::REWIND
void sonarelPitchShift(int argc, IDL_VARIABLE* argv[], char* argk);    // SONAREL::PITCHSHIFT
void sonarelSetProperty(int argc, IDL_VARIABLE* argv[], char* argk);   // SONAREL::SETPROPERTY
void sonarelStop(int argc, IDL_VARIABLE* argv[], char* argk);          // SONAREL::STOP
void sonarelTestCallback(int argc, IDL_VARIABLE* argv[], char* argk);  // SONAREL::TESTCALLBACK

}  // namespace sonarel
