// CreateSoundFile: libsndfile writes into a ReplacingFile, PCM rounded by the library itself
// (libsndfile scales floats by 2^(bits-1) - 1 on writing but 2^(bits-1) on reading, which would
// make a round trip lose a step of gain).
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "audiere_files.h"
#include "files/file_problem.h"
#include "files/replacing_file.h"

namespace audiere {
namespace {

// Turns interleaved float frames into a WAV, FLAC or Ogg Vorbis file. CreateSoundFile checks the
// settings, opens libsndfile on the descriptor of a ReplacingFile, sets quality and tags, and
// hands both to a SndfileWriter. write() converts the frames and passes them on block by block;
// commit() closes libsndfile first and commits the ReplacingFile second, after which write()
// refuses more frames. A writer keeps the first failure it meets.
constexpr std::int64_t kBlockFrames = 4096;
constexpr int kMostChannels = 8;

int majorFormat(SoundFileType type) {
  switch (type) {
    case SFT_FLAC: return SF_FORMAT_FLAC;
    case SFT_OGG_VORBIS: return SF_FORMAT_OGG;
    default: return SF_FORMAT_WAV;
  }
}

int subFormat(SoundFileEncoding encoding) {
  switch (encoding) {
    case SFE_PCM_24: return SF_FORMAT_PCM_24;
    case SFE_FLOAT: return SF_FORMAT_FLOAT;
    case SFE_VORBIS: return SF_FORMAT_VORBIS;
    default: return SF_FORMAT_PCM_16;
  }
}

// The result picks the path in write(): above 0 samples are scaled to integers of that width, 0
// sends them as floats.
int bitsOf(SoundFileEncoding encoding) {
  switch (encoding) {
    case SFE_PCM_16: return 16;
    case SFE_PCM_24: return 24;
    default: return 0;  // written as floats
  }
}

// -1..1, NaN as 0.
float bounded(float x) { return x > 1.0f ? 1.0f : x < -1.0f ? -1.0f : x == x ? x : 0.0f; }

class SndfileWriter final : public RefImplementation<SoundFileWriter> {
 public:
  SndfileWriter(std::unique_ptr<ReplacingFile> file, SNDFILE* sndfile, int channels, int bits)
      : file_(std::move(file)), sndfile_(sndfile), channels_(channels), bits_(bits) {}
  // Closing in the body comes before file_ is destroyed, so libsndfile still has its descriptor
  // for what it writes on closing.
  ~SndfileWriter() override {
    if (sndfile_) sf_close(sndfile_);
  }

  bool write(const float* frames, std::int64_t frameCount) override {
    if (!sndfile_ || committed_) return fail("The file is already closed");
    if (frameCount < 0 || (frameCount > 0 && !frames)) return fail("No frames given");
    try {
      // Sized for a full block, so a short last block needs no resize: 10000 frames go out as
      // 4096, 4096 and 1808.
      const std::size_t blockSamples = static_cast<std::size_t>(kBlockFrames) * static_cast<std::size_t>(channels_);
      for (std::int64_t done = 0; done < frameCount;) {
        const std::int64_t n = std::min(kBlockFrames, frameCount - done);
        const float* in = frames + static_cast<std::size_t>(done) * static_cast<std::size_t>(channels_);
        const std::size_t count = static_cast<std::size_t>(n) * static_cast<std::size_t>(channels_);
        sf_count_t written = 0;
        if (bits_ > 0) {
          ints_.resize(blockSamples);
          const double scale = std::ldexp(1.0, bits_ - 1);
          const double top = scale - 1;
          const int shift = 32 - bits_;
          for (std::size_t i = 0; i < count; ++i) {
            // With 16 bits, scale is 32768 and shift 16: 0.5 becomes step 16384, then 0x40000000,
            // while 1.0 gives 32768 and is clamped to 32767. libsndfile takes int samples at full
            // 32-bit scale, hence the shift; it runs on unsigned because step may be negative.
            const double step = std::clamp(std::nearbyint(static_cast<double>(bounded(in[i])) * scale), -scale, top);
            ints_[i] = static_cast<int>(static_cast<std::uint32_t>(static_cast<std::int32_t>(step)) << shift);
          }
          written = sf_writef_int(sndfile_, ints_.data(), n);
        } else {
          floats_.resize(blockSamples);
          std::transform(in, in + count, floats_.begin(), bounded);
          written = sf_writef_float(sndfile_, floats_.data(), n);
        }
        // Earlier blocks have already gone to libsndfile, so false does not mean that nothing was
        // appended.
        if (written != n) return fail(sf_strerror(sndfile_));
        done += n;
      }
    } catch (const std::bad_alloc&) {
      return fail("Out of memory");
    }
    return true;
  }

  bool commit() override {
    if (committed_) return true;
    if (!sndfile_) return false;
    // sf_close writes the header's sizes (and FLAC's and Vorbis's last blocks).
    const int closed = sf_close(sndfile_);
    // Cleared even when closing failed: the handle is gone either way, and the destructor must not
    // close it again. A later commit() then returns false.
    sndfile_ = nullptr;
    if (closed != 0) return fail(sf_error_number(closed));
    committed_ = file_->commit(&problem_);
    return committed_;
  }

  const FileProblem& getProblem() override { return problem_; }

 private:
  bool fail(const char* reason) {
    if (problem_.reason[0] == '\0') setProblem(&problem_, reason);
    return false;
  }

  std::unique_ptr<ReplacingFile> file_;
  SNDFILE* sndfile_;
  const int channels_;
  const int bits_;
  bool committed_ = false;
  FileProblem problem_;
  std::vector<int> ints_;
  std::vector<float> floats_;
};

// The settings as libsndfile's, or false with the reason when no file can hold them.
bool describe(const SoundFileSettings& s, SF_INFO& info, FileProblem* problem) {
  const bool vorbisType = s.type == SFT_OGG_VORBIS;
  // One comparison catches both mismatches: Ogg with PCM (true, false) and WAV with Vorbis (false,
  // true).
  if (vorbisType != (s.encoding == SFE_VORBIS))
    return !setProblem(problem, vorbisType ? "Ogg files hold Vorbis only" : "Vorbis goes in Ogg files only");
  if (s.type == SFT_FLAC && s.encoding == SFE_FLOAT) return !setProblem(problem, "FLAC holds no float samples");
  if (s.channels < 1 || s.channels > kMostChannels) return !setProblem(problem, "Channels must be 1 to 8");
  if (s.sampleRate < 1) return !setProblem(problem, "The sample rate must be positive");
  info = SF_INFO{};
  info.channels = s.channels;
  info.samplerate = s.sampleRate;
  info.format = majorFormat(s.type) | subFormat(s.encoding);
  if (!sf_format_check(&info)) return !setProblem(problem, "The format cannot hold these settings");
  return true;
}

// Runs before any frame is written, since FLAC and Ogg Vorbis carry their comments ahead of the
// audio.
void setTags(SNDFILE* file, const SoundFileSettings& s) {
  for (const auto& [id, text] : {std::pair{SF_STR_TITLE, s.title}, {SF_STR_ARTIST, s.artist}, {SF_STR_ALBUM, s.album}})
    if (text && *text) sf_set_string(file, id, text);
}

}  // namespace

SoundFileWriter* CreateSoundFile(const char* filename, const SoundFileSettings& settings, FileProblem* problem) {
  if (problem) *problem = FileProblem{};
  if (!filename || !*filename) return setProblem(problem, "No file name"), nullptr;
  SF_INFO info{};
  if (!describe(settings, info, problem)) return nullptr;
  try {
    std::unique_ptr<ReplacingFile> file = ReplacingFile::create(filename, problem);
    if (!file) return nullptr;
    // SF_FALSE leaves the descriptor to the ReplacingFile, so sf_close does not close it.
    SNDFILE* sndfile = sf_open_fd(file->fd(), SFM_WRITE, &info, SF_FALSE);
    // There is no handle to ask, so the null argument fetches the reason of the failed open.
    if (!sndfile) return setProblem(problem, sf_strerror(nullptr)), nullptr;
    if (settings.type == SFT_OGG_VORBIS) {
      // NaN is unequal to itself and would pass through std::clamp, so it becomes 0.4 here.
      const double asked = settings.quality == settings.quality ? settings.quality : 0.4;
      double quality = std::clamp(asked, 0.0, 1.0);
      sf_command(sndfile, SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof quality);
    }
    setTags(sndfile, settings);
    SoundFileWriter* writer = new (std::nothrow) SndfileWriter(std::move(file), sndfile, settings.channels,
                                                               bitsOf(settings.encoding));
    if (!writer) {
      // When the allocation fails, file has not been moved from, so its descriptor is still open
      // for this close.
      sf_close(sndfile);
      setProblem(problem, "Out of memory");
    }
    return writer;
  } catch (const std::bad_alloc&) {
    setProblem(problem, "Out of memory");
    return nullptr;
  }
}

}  // namespace audiere
