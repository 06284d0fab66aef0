// Case 3, object creation: OBJ_NEW('SONAREL', file) through the host (file test, a fresh
// device, three tag reads) against one TagLib property-map read of the same file, in
// interleaved batches. The breakdown rows time the module's own parts without the host: the
// three tag reads alone and the device open alone.
//
//   sonarel-bench-create --media DIR [--reps 7] [--batch 100]
#include <taglib/fileref.h>
#include <taglib/tpropertymap.h>

#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "audio/sound_registry.h"
#include "audio/tag_reader.h"
#include "clocks.h"
#include "module_session.h"
#include "options.h"
#include "report.h"

namespace {

// Mean microseconds per call over a batch; `op` returns the seconds of its timed span.
template <typename Op>
double microsecondsPerCall(int batch, Op op) {
  double total = 0.0;
  for (int i = 0; i < batch; ++i) total += op();
  return total * 1e6 / batch;
}

double createOnce(const std::string& file) {
  const double start = bench::wallSeconds();
  bench::SonarelObject object(file);
  const double elapsed = bench::wallSeconds() - start;
  return elapsed;  // the object is destroyed outside the timed span
}

double tagLibOnce(const std::string& file) {
  const double start = bench::wallSeconds();
  TagLib::FileRef ref(file.c_str(), false);
  const TagLib::PropertyMap map = ref.isNull() ? TagLib::PropertyMap() : ref.file()->properties();
  const double elapsed = bench::wallSeconds() - start;
  if (map.isEmpty()) throw std::runtime_error("TagLib found no tags in " + file);
  return elapsed;
}

double tagReadsOnce(const std::string& file) {
  const double start = bench::wallSeconds();
  const std::string album = sonarel::readTag(file.c_str(), "album");
  const std::string artist = sonarel::readTag(file.c_str(), "artist");
  const std::string title = sonarel::readTag(file.c_str(), "title");
  const double elapsed = bench::wallSeconds() - start;
  if (title == "Unknown") throw std::runtime_error("the module's tag reader found no title in " + file);
  return elapsed;
}

double deviceOpenOnce() {
  const double start = bench::wallSeconds();
  sonarel::openAudioDevice();
  const double elapsed = bench::wallSeconds() - start;
  sonarel::shutdownAudio();
  return elapsed;
}

struct FileCase {
  std::string name;   // case name
  std::string file;   // in the media directory
  std::string shortFile;  // the 60-second file of the same format, for the length comparison
};

}  // namespace

int main(int argc, char** argv) {
  const bench::Options options(argc, argv);
  const std::string media = options.text("media", ".");
  const int reps = options.integer("reps", 7);
  const int batch = options.integer("batch", 100);
  try {
    bench::loadSonarel();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "sonarel-bench-create: %s\n", e.what());
    return 1;
  }
  const std::vector<FileCase> cases{
      {"create-mp3-1h", "hour.mp3", "chord60.mp3"},
      {"create-ogg-1h", "hour.ogg", "chord60.ogg"},
      {"create-wav-riff-info", "chord60.wav", ""},
      {"create-flac", "chord60.flac", ""},
  };
  bench::printTableHeader();
  int failures = 0;
  for (const FileCase& c : cases) {
    const std::string file = media + "/" + c.file;
    const std::string shortFile = c.shortFile.empty() ? "" : media + "/" + c.shortFile;
    std::vector<double> ours, peer, tags, device, oursShort;
    try {
      for (int rep = 0; rep < reps; ++rep) {
        ours.push_back(microsecondsPerCall(batch, [&] { return createOnce(file); }));
        peer.push_back(microsecondsPerCall(batch, [&] { return tagLibOnce(file); }));
        tags.push_back(microsecondsPerCall(batch, [&] { return tagReadsOnce(file); }));
        device.push_back(microsecondsPerCall(batch, deviceOpenOnce));
        if (!shortFile.empty()) oursShort.push_back(microsecondsPerCall(batch, [&] { return createOnce(shortFile); }));
      }
    } catch (const std::exception& e) {
      bench::printNote(c.name, std::string("FAILED: ") + e.what());
      ++failures;
      continue;
    }
    const auto ratio = bench::summarize(bench::ratios(ours, peer));
    bench::printRow(c.name, "ours OBJ_NEW", bench::summarize(ours), "us");
    bench::printRow(c.name, "taglib", bench::summarize(peer), "us");
    bench::printRow(c.name, " ours 3 tag reads", bench::summarize(tags), "us");
    bench::printRow(c.name, " ours device open", bench::summarize(device), "us");
    bench::printRow(c.name, "ours/taglib", ratio, "ratio", 2.0);
    bench::printRow(c.name, " 3 tag reads/taglib", bench::summarize(bench::ratios(tags, peer)), "ratio", 2.0);
    if (!oursShort.empty()) {
      bench::printRow(c.name, "ours 60-s file", bench::summarize(oursShort), "us");
      bench::printRow(c.name, "ours 1h/60s", bench::summarize(bench::ratios(ours, oursShort)), "ratio", 1.5);
    }
    bench::printResult(c.name, ratio.median, "ratio");
  }
  return failures ? 1 : 0;
}
