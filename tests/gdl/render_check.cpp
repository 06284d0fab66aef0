// Checks a wave-file device recording against the sounds a script expects of it.
//   sonarel-render-check RECORDING.wav "SECONDS LEFT RIGHT HZ"...
// prints each recorded sound and every difference; exit status 0 when none, 1 otherwise.
#include <cstdio>
#include <exception>
#include <vector>

#include "render_expectations.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s RECORDING.wav \"SECONDS LEFT RIGHT HZ\"...\n", argv[0]);
    return 2;
  }
  try {
    std::vector<render_check::ExpectedSound> expected;
    for (int i = 2; i < argc; ++i) expected.push_back(render_check::parseExpectedSound(argv[i]));
    const auto measured = render_check::measureSounds(fixtures::readAudio(argv[1]));
    for (std::size_t i = 0; i < measured.size(); ++i)
      std::printf("sound %zu: %s\n", i + 1, render_check::describe(measured[i]).c_str());
    const auto faults = render_check::differences(expected, measured);
    for (const auto& fault : faults) std::printf("render-check: %s\n", fault.c_str());
    return faults.empty() ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "render-check: %s\n", e.what());
    return 1;
  }
}
