// Case 6, quality: the purity (SINAD) of 1, 5, 10 and 15 kHz tones at pitch 1.1 and 0.7, and of
// a 48 kHz file at pitch 1, rendered to 44.1 kHz by our library, by alure at the same OpenAL
// resampler and by sox. Each row gives the worst case over the four tones.
//
//   sonarel-bench-quality --media DIR [--resamplers bsinc24,bsinc12]
#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "fixtures.h"
#include "options.h"
#include "quality_render.h"
#include "report.h"

namespace {

// One line of work for each contender. The pitch goes to the render functions as it is, and the
// target is compared only with our library at the first resampler of the list.
struct Row {
  const char* name;
  int fileRate;
  float pitch;
  double target;  // dB, ours at least
};

constexpr Row kRows[] = {
    {"quality-pitch1.1", 44100, 1.1f, 62.0},
    {"quality-pitch0.7", 44100, 0.7f, 62.0},
    {"quality-48k-pitch1", 48000, 1.0f, 80.0},
};
constexpr double kTonesHz[] = {1000, 5000, 10000, 15000};

// Worse channel's SINAD after the first 0.1 s.
double sinadOf(const fixtures::Audio& out) {
  // Samples are interleaved stereo, so frames are half the sample count. At 44100 Hz the window
  // starts at frame 4410; a full render of 26460 frames leaves 22050 to measure.
  const std::size_t from = bench::kQualityRate / 10, to = out.samples.size() / 2;
  return std::min(fixtures::sinad(out, 0, from, to), fixtures::sinad(out, 1, from, to));
}

// The name holds only frequency and rate, as in tone-5000-48000.wav, and an existing file is
// reused as it is. After a change to the signal below, files from earlier runs must be deleted to
// take effect.
std::string toneFile(const std::string& dir, double hz, int rate) {
  const std::string path = dir + "/tone-" + std::to_string(static_cast<int>(hz)) + "-" + std::to_string(rate) + ".wav";
  if (!std::filesystem::exists(path))
    fixtures::writeSound(path, fixtures::Format::Wav, fixtures::Signal{{hz}, 1.5, rate, 2, 0.5});
  return path;
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Options options(argc, argv);
  const std::string dir = options.text("media", ".") + "/quality";
  std::filesystem::create_directories(dir);
  const std::vector<std::string> resamplers = options.list("resamplers", "bsinc24,bsinc12");
  using Render = std::function<fixtures::Audio(const std::string&, float)>;
  struct Contender {
    std::string name;
    Render render;
    bool ours;
    bool atDefault;
  };
  std::vector<Contender> contenders;
  for (const std::string& resampler : resamplers) {
    // The first resampler listed counts as the default, so the order of the option decides which
    // of our rows gets a verdict.
    const bool atDefault = resampler == resamplers.front();
    contenders.push_back({"ours " + resampler,
                          [resampler](const std::string& f, float p) { return bench::renderWithOurs(f, p, resampler); },
                          true, atDefault});
    contenders.push_back({"alure " + resampler,
                          [resampler](const std::string& f, float p) { return bench::renderWithAlure(f, p, resampler); },
                          false, atDefault});
  }
  // Added once, outside the loop, because sox does its own rate conversion and takes no resampler
  // name.
  contenders.push_back({"sox", [dir](const std::string& f, float p) { return bench::renderWithSox(f, p, dir); }, false, false});

  bench::printTableHeader();
  int failures = 0;
  for (const Row& row : kRows) {
    for (const Contender& who : contenders) {
      std::string detail;
      double worst = 1e9;
      try {
        for (double hz : kTonesHz) {
          const double db = sinadOf(who.render(toneFile(dir, hz, row.fileRate), row.pitch));
          // The lowest SINAD is the worst, so one bad tone decides the row.
          worst = std::min(worst, db);
          char part[48];
          std::snprintf(part, sizeof part, "%s%gk %.1f", detail.empty() ? "" : ", ", hz / 1000, db);
          detail += part;
        }
      } catch (const std::exception& e) {
        // One tone that throws drops the contender's whole row, RESULT line included, while the
        // remaining contenders still run.
        std::fprintf(stderr, "sonarel-bench-quality %s: %s\n", who.name.c_str(), e.what());
        ++failures;
        continue;
      }
      char text[256];
      std::string verdict;
      if (who.ours && who.atDefault) {
        char v[64];
        // A missed target is only printed; it does not count as a failure.
        std::snprintf(v, sizeof v, "  target >= %g: %s", row.target, worst >= row.target ? "met" : "MISSED");
        verdict = v;
      }
      std::snprintf(text, sizeof text, "%-18s worst %5.1f dB (%s)%s", who.name.c_str(), worst, detail.c_str(),
                    verdict.c_str());
      bench::printNote(row.name, text);
      std::string resultName = std::string(row.name) + "-" + who.name;
      // RESULT fields are separated by spaces, so "ours bsinc24" becomes
      // quality-pitch1.1-ours-bsinc24.
      std::replace(resultName.begin(), resultName.end(), ' ', '-');
      bench::printResult(resultName, worst, "dB");
    }
  }
  // Nonzero only when a render or measurement threw.
  return failures ? 1 : 0;
}
