// The routines of the SONAREL class and the test function, as the routine tables name them.
#pragma once

#include "host_operations.h"

namespace sonarel {

// Functions.
idl::Variable* testCallback(int argc, idl::Variable* argv[], idl::KeywordList* argk);       // TESTCALLBACK
idl::Variable* sonarelInit(int argc, idl::Variable* argv[], idl::KeywordList* argk);        // SONAREL::INIT
idl::Variable* sonarelIsPlaying(int argc, idl::Variable* argv[], idl::KeywordList* argk);   // SONAREL::ISPLAYING

// Procedures.
void sonarelCleanup(int argc, idl::Variable* argv[], idl::KeywordList* argk);       // SONAREL::CLEANUP
void sonarelGetProperty(int argc, idl::Variable* argv[], idl::KeywordList* argk);   // SONAREL::GETPROPERTY
void sonarelLoadFile(int argc, idl::Variable* argv[], idl::KeywordList* argk);      // SONAREL::LOADFILE
void sonarelPause(int argc, idl::Variable* argv[], idl::KeywordList* argk);         // SONAREL::PAUSE
void sonarelPan(int argc, idl::Variable* argv[], idl::KeywordList* argk);           // SONAREL::PAN
void sonarelPlay(int argc, idl::Variable* argv[], idl::KeywordList* argk);          // SONAREL::PLAY
void sonarelResume(int argc, idl::Variable* argv[], idl::KeywordList* argk);        // SONAREL::RESUME
void sonarelRewind(int argc, idl::Variable* argv[], idl::KeywordList* argk);        // SONAREL::REWIND
void sonarelPitchShift(int argc, idl::Variable* argv[], idl::KeywordList* argk);    // SONAREL::PITCHSHIFT
void sonarelSetProperty(int argc, idl::Variable* argv[], idl::KeywordList* argk);   // SONAREL::SETPROPERTY
void sonarelStop(int argc, idl::Variable* argv[], idl::KeywordList* argk);          // SONAREL::STOP
void sonarelTestCallback(int argc, idl::Variable* argv[], idl::KeywordList* argk);  // SONAREL::TESTCALLBACK

}  // namespace sonarel
