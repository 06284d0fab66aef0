// SONAREL_SOUND: every argument checked, the data converted to float frames (a copy made during
// the call), then played; /WAIT returns at its end or at the user's interrupt.
#include <chrono>
#include <cmath>
#include <thread>

#include "arguments/argument_checks.h"
#include "arguments/sample_data.h"
#include "arguments/sound_error.h"
#include "audio/module_sounds.h"
#include "idl_interface/keyword_processor.h"
#include "routines/routines.h"

namespace sonarel_sound {
namespace {

constexpr double kLowestRate = 1000;
constexpr double kHighestRate = 384000;
// An interrupt or the sound's end is noticed about 5 ms late at most, plus scheduling delay.
constexpr auto kWaitPoll = std::chrono::milliseconds(5);

struct Request {
  SoundSettings settings;
  bool scale = false;
  bool wait = false;
};

Request readKeywords(const IDLInterface::IDLKeywordProcessor& keywords) {
  const auto given = [&](const char* name) -> IDL_VARIABLE* {
    return keywords.isSpecified(name) ? keywords.keywordVariable(name).variable : nullptr;
  };
  Request request;
  if (IDL_VARIABLE* v = given("VOLUME")) request.settings.volume = static_cast<float>(scalarInRange(v, "VOLUME", 0, 1, ""));
  if (IDL_VARIABLE* v = given("PAN")) request.settings.pan = static_cast<float>(scalarInRange(v, "PAN", -1, 1, ""));
  request.settings.loop = keywordSet(given("LOOP"));
  request.scale = keywordSet(given("SCALE"));
  request.wait = keywordSet(given("WAIT"));
  if (request.settings.loop && request.wait) throw SoundError("Conflicting keywords: LOOP and WAIT.");
  return request;
}

// Turns an outcome other than Playing into the error the user sees; it always throws, so the
// caller needs no return after it.
[[noreturn]] void refused(PlayOutcome outcome) {
  switch (outcome) {
    case PlayOutcome::AtLimit:
      throw SoundError("No sound source is free: at most " + std::to_string(ArraySounds::kMaxSounds) +
                       " array sounds play at once.");
    case PlayOutcome::NoSource: throw SoundError("No sound source is free on the audio output.");
    default: throw SoundError("No audio output could be opened.");
  }
}

void waitForEnd(const audiere::OutputStreamPtr& stream) {
  while (stream->isPlaying()) {
    if (IDL_BailOut(0)) {
      moduleSounds().stop(stream);
      return;
    }
    std::this_thread::sleep_for(kWaitPoll);
  }
}

}  // namespace

void sonarelSound(int argc, IDL_VARIABLE* argv[], char* argk) {
  // Kept between calls: the host can end the routine inside its keyword processing (a keyword it
  // does not take) or an argument check without running a destructor of ours.
  static IDLInterface::KeywordStorage kept;
  reportingErrors([&] {
    IDLInterface::IDLKeywordProcessor keywords(kept);
    for (const char* name : {"LOOP", "PAN", "SCALE", "VOLUME", "WAIT"}) keywords.addVariableKeyword(name);
    keywords.buildTable();
    IDL_KWProcessByOffset(argc, argv, argk, keywords.table, nullptr, 1, keywords.buffer);

    const IDL_VARIABLE* data = argv[0];
    requireSampleArray(data, "DATA");
    const SampleShape shape = sampleShape(*data->value.arr, "DATA");
    const int rate = static_cast<int>(std::lround(scalarInRange(argv[1], "RATE", kLowestRate, kHighestRate, " Hz")));
    const Request request = readKeywords(keywords);

    audiere::OutputStreamPtr stream;
    {
      // Converted straight into the library's copy: the array and that copy are all the memory.
      const SampleConversion conversion = checkedConversion(data->value.arr->data, data->type, shape, request.scale, "DATA");
      const auto fill = [](void* out, void* c) { convertInto(*static_cast<const SampleConversion*>(c), static_cast<float*>(out)); };
      const PlayOutcome outcome = moduleSounds().play(fill, const_cast<SampleConversion*>(&conversion), static_cast<int>(shape.frames),
                                                      shape.channels, rate, request.settings, &stream);
      if (outcome != PlayOutcome::Playing) refused(outcome);
    }
    if (request.wait) waitForEnd(stream);
  });
}

}  // namespace sonarel_sound
