/*
 * Parses expected sounds, measures the sounds in a stereo recording and words each mismatch as a
 * line of text. Expectations and measurements meet in differences(), which pairs them by position
 * and hands each channel to compareChannel(). Nothing is kept between calls, and malformed
 * expectations or recordings that are not stereo end in std::invalid_argument.
 */
#include "render_expectations.h"

#include <cmath>
#include <cstdio>
#include <sstream>
#include <stdexcept>

namespace render_check {
namespace {

constexpr double kSecondsTolerance = 0.03;  // three of the device's 10 ms blocks
// An expected RMS of 0.25 accepts about 0.2375 to 0.2625.
constexpr double kLevelTolerance = 0.05;    // relative
constexpr double kSilence = 1e-3;           // RMS; -60 dB of full scale
constexpr double kHzTolerance = 0.01;       // relative
constexpr double kEdgeSeconds = 0.05;       // left out at both ends of a sound: its onset and end

// A pattern with one placeholder leaves b unread, which printf allows. Text beyond 159 characters
// is cut.
std::string printed(const char* pattern, double a, double b = 0) {
  char text[160];
  std::snprintf(text, sizeof text, pattern, a, b);
  return text;
}

void compareChannel(const std::string& prefix, double expectedLevel, double level, double expectedHz, double hz,
                    std::vector<std::string>& out) {
  // Silence needs an absolute limit, as a tolerance relative to 0 would refuse the faintest noise.
  // Pitch is not compared for such a channel.
  if (expectedLevel == 0) {
    if (level >= kSilence) out.push_back(prefix + printed(" has an RMS of %.4f, expected silence (below %.4f)", level, kSilence));
    return;
  }
  if (std::abs(level - expectedLevel) > kLevelTolerance * expectedLevel)
    out.push_back(prefix + printed(" has an RMS of %.4f, expected %.4f", level, expectedLevel));
  if (std::abs(hz - expectedHz) > kHzTolerance * expectedHz)
    out.push_back(prefix + printed(" carries %.1f Hz, expected %.1f Hz", hz, expectedHz));
}

}  // namespace

ExpectedSound parseExpectedSound(const std::string& text) {
  std::istringstream in(text);
  ExpectedSound s;
  std::string rest;
  // rest is read only after four numbers succeed; a fifth token, like the last 5 in "1 0.25 0 440
  // 5", makes the text invalid.
  if (!(in >> s.seconds >> s.left >> s.right >> s.hz) || (in >> rest) || s.seconds <= 0 || s.left < 0 ||
      s.right < 0 || s.hz <= 0)
    throw std::invalid_argument("not SECONDS LEFT RIGHT HZ (positive seconds and Hz, levels from 0): [" + text + "]");
  return s;
}

std::vector<MeasuredSound> measureSounds(const fixtures::Audio& recording) {
  if (recording.channels != 2 || recording.rate <= 0)
    throw std::invalid_argument("the recording is not stereo (" + std::to_string(recording.channels) + " channels)");
  const auto edge = static_cast<std::size_t>(kEdgeSeconds * recording.rate);
  std::vector<MeasuredSound> sounds;
  for (const fixtures::Span& span : fixtures::soundSpans(recording)) {
    std::size_t from = span.from, to = span.to;
    // At 44100 Hz edge is about 2205 frames, so only sounds longer than 0.2 s are trimmed, and
    // more than 0.1 s of them remains. Shorter ones are measured whole.
    if (to - from > 4 * edge) from += edge, to -= edge;
    MeasuredSound m;
    // Taken from the untrimmed span; from and to would make a long sound 0.1 s too short.
    m.seconds = static_cast<double>(span.to - span.from) / recording.rate;
    m.left = fixtures::rms(recording, 0, from, to);
    m.right = fixtures::rms(recording, 1, from, to);
    m.leftHz = fixtures::dominantFrequency(recording, 0, from, to);
    m.rightHz = fixtures::dominantFrequency(recording, 1, from, to);
    sounds.push_back(m);
  }
  return sounds;
}

std::vector<std::string> differences(const std::vector<ExpectedSound>& expected,
                                     const std::vector<MeasuredSound>& measured) {
  std::vector<std::string> out;
  if (expected.size() != measured.size())
    out.push_back(std::to_string(measured.size()) + " sounds recorded, expected " + std::to_string(expected.size()));
  // A wrong count does not end the comparison: with 2 expected and 3 measured, the first two pairs
  // are still checked.
  for (std::size_t i = 0; i < expected.size() && i < measured.size(); ++i) {
    const ExpectedSound& e = expected[i];
    const MeasuredSound& m = measured[i];
    const std::string sound = "sound " + std::to_string(i + 1);
    if (std::abs(m.seconds - e.seconds) > kSecondsTolerance)
      out.push_back(sound + printed(" lasts %.3f s, expected %.3f s", m.seconds, e.seconds));
    compareChannel(sound + ": left", e.left, m.left, e.hz, m.leftHz, out);
    compareChannel(sound + ": right", e.right, m.right, e.hz, m.rightHz, out);
  }
  return out;
}

std::string describe(const MeasuredSound& s) {
  return printed("%.3f s, ", s.seconds) + printed("left RMS %.4f at %.1f Hz, ", s.left, s.leftHz) +
         printed("right RMS %.4f at %.1f Hz", s.right, s.rightHz);
}

}  // namespace render_check
