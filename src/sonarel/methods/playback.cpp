// The playback methods: each reads the object's FILENAME afresh and acts on the sound registered
// under that name, only in the states in which it acts.
#include <string>

#include "audio/sound_registry.h"
#include "error_report.h"
#include "instance_fields.h"
#include "methods.h"

namespace sonarel {

namespace {

float argumentFloat(idl::Variable* argument) {
  return static_cast<float>(idl::ToDouble(argument));
}

}  // namespace

idl::Variable* sonarelIsPlaying(int, idl::Variable* argv[], idl::KeywordList*) {
  bool playing = false;
  runReportingErrors([&] { playing = isSoundPlaying(objectFileName(argv[0]).c_str()); });
  return idl::TempInteger(playing ? 1 : 0);
}

void sonarelPlay(int argc, idl::Variable* argv[], idl::KeywordList*) {
  runReportingErrors([&] {
    const std::string fileName = objectFileName(argv[0]);
    const char* name = fileName.c_str();
    // A playing sound goes on unchanged; its optional arguments are not even read.
    if (isSoundPlaying(name)) return;
    playSound(name, true, false);
    // Each optional argument is converted just before its own setting, after the sound started.
    if (argc >= 2) setSoundVolume(name, argumentFloat(argv[1]));
    if (argc >= 3) setSoundPan(name, argumentFloat(argv[2]));
    if (argc >= 4) setSoundPitchShift(name, argumentFloat(argv[3]));
  });
}

void sonarelPan(int, idl::Variable* argv[], idl::KeywordList*) {
  runReportingErrors([&] {
    const std::string fileName = objectFileName(argv[0]);
    if (isSoundPlaying(fileName.c_str())) setSoundPan(fileName.c_str(), argumentFloat(argv[1]));
  });
}

void sonarelPitchShift(int, idl::Variable* argv[], idl::KeywordList*) {
  runReportingErrors([&] {
    const std::string fileName = objectFileName(argv[0]);
    if (isSoundPlaying(fileName.c_str())) {
      setSoundPitchShift(fileName.c_str(), argumentFloat(argv[1]));
    }
  });
}

void sonarelPause(int, idl::Variable* argv[], idl::KeywordList*) {
  runReportingErrors([&] {
    const std::string fileName = objectFileName(argv[0]);
    if (isSoundPlaying(fileName.c_str())) pauseSound(fileName.c_str());
  });
}

void sonarelResume(int, idl::Variable* argv[], idl::KeywordList*) {
  runReportingErrors([&] {
    const std::string fileName = objectFileName(argv[0]);
    if (!isSoundPlaying(fileName.c_str())) resumeSound(fileName.c_str());
  });
}

void sonarelRewind(int, idl::Variable* argv[], idl::KeywordList*) {
  runReportingErrors([&] { rewindSound(objectFileName(argv[0]).c_str()); });
}

void sonarelStop(int, idl::Variable* argv[], idl::KeywordList*) {
  runReportingErrors([&] {
    const std::string fileName = objectFileName(argv[0]);
    if (isSoundPlaying(fileName.c_str())) stopSound(fileName.c_str());
  });
}

}  // namespace sonarel
