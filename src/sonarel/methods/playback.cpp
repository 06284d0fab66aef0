// The playback methods: each reads the object's FILENAME afresh and acts on the sound registered
// under that name, only in the states in which it acts.
#include <set>
#include <string>

#include "audio/sound_registry.h"
#include "file_test.h"
#include "error_report.h"
#include "instance_fields.h"
#include "methods.h"

namespace sonarel {

namespace {

float argumentFloat(IDL_VARIABLE* argument) {
  return static_cast<float>(IDL_DoubleScalar(argument));
}

// The names PLAY found nothing to play in and said so, once each.
std::set<std::string> namesWithoutSound;

// One line the first time PLAY finds nothing to play under `fileName`; the call then goes on.
void tellNothingToPlay(const std::string& fileName) {
  if (!namesWithoutSound.insert(fileName).second) return;
  static std::string text;  // kept: the host call below could end the routine
  text = "Nothing to play: " + fileName +
         (!OutputDevice ? " (no audio output could be opened)."
          : fileOpens(fileName) ? " holds no sound the audio library decodes."
                                : " does not exist or cannot be read.");
  IDL_Message(IDL_M_NAMED_GENERIC, IDL_MSG_INFO, text.c_str());
}

}  // namespace

IDL_VARIABLE* sonarelIsPlaying(int, IDL_VARIABLE* argv[], char*) {
  bool playing = false;
  runReportingErrors([&] { playing = isSoundPlaying(objectFileName(argv[0]).c_str()); });
  return IDL_GettmpInt(playing ? 1 : 0);
}

void sonarelPlay(int argc, IDL_VARIABLE* argv[], char*) {
  runReportingErrors([&] {
    static std::string fileName;  // kept: a host call below can end the routine
    fileName = objectFileName(argv[0]);
    const char* name = fileName.c_str();
    // A playing sound goes on unchanged; its optional arguments are not even read.
    if (isSoundPlaying(name)) return;
    if (!playSound(name, true, false)) tellNothingToPlay(fileName);
    // Each optional argument is converted just before its own setting, after the sound started.
    if (argc >= 2) setSoundVolume(name, argumentFloat(argv[1]));
    if (argc >= 3) setSoundPan(name, argumentFloat(argv[2]));
    if (argc >= 4) setSoundPitchShift(name, argumentFloat(argv[3]));
  });
}

void sonarelPan(int, IDL_VARIABLE* argv[], char*) {
  runReportingErrors([&] {
    static std::string fileName;  // kept: a host call below can end the routine
    fileName = objectFileName(argv[0]);
    if (isSoundPlaying(fileName.c_str())) setSoundPan(fileName.c_str(), argumentFloat(argv[1]));
  });
}

void sonarelPitchShift(int, IDL_VARIABLE* argv[], char*) {
  runReportingErrors([&] {
    static std::string fileName;  // kept: a host call below can end the routine
    fileName = objectFileName(argv[0]);
    if (isSoundPlaying(fileName.c_str())) {
      setSoundPitchShift(fileName.c_str(), argumentFloat(argv[1]));
    }
  });
}

void sonarelPause(int, IDL_VARIABLE* argv[], char*) {
  runReportingErrors([&] {
    static std::string fileName;  // kept: a host call below can end the routine
    fileName = objectFileName(argv[0]);
    if (isSoundPlaying(fileName.c_str())) pauseSound(fileName.c_str());
  });
}

void sonarelResume(int, IDL_VARIABLE* argv[], char*) {
  runReportingErrors([&] {
    static std::string fileName;  // kept: a host call below can end the routine
    fileName = objectFileName(argv[0]);
    if (!isSoundPlaying(fileName.c_str())) resumeSound(fileName.c_str());
  });
}

void sonarelRewind(int, IDL_VARIABLE* argv[], char*) {
  runReportingErrors([&] { rewindSound(objectFileName(argv[0]).c_str()); });
}

void sonarelStop(int, IDL_VARIABLE* argv[], char*) {
  runReportingErrors([&] {
    static std::string fileName;  // kept: a host call below can end the routine
    fileName = objectFileName(argv[0]);
    if (isSoundPlaying(fileName.c_str())) stopSound(fileName.c_str());
  });
}

}  // namespace sonarel
