#include "decoders/libav_formats.h"

#include <dlfcn.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

namespace audiere {
namespace {

struct AllowedDemuxer {
  const char* name;  // libavformat's name of the demuxer
  SoundKind kind;
};

// Audio containers only; none of them opens a file or address named inside it.
constexpr AllowedDemuxer kAllowed[] = {
    {"mov,mp4,m4a,3gp,3g2,mj2", SoundKind::Mp4},
    {"wv", SoundKind::WavPack},
    {"ape", SoundKind::Ape},
    {"asf", SoundKind::Asf},
    {"ac3", SoundKind::OtherLibav},
    {"eac3", SoundKind::OtherLibav},
    {"aac", SoundKind::OtherLibav},
    {"dts", SoundKind::OtherLibav},
    {"truehd", SoundKind::OtherLibav},
    {"mlp", SoundKind::OtherLibav},
    {"tta", SoundKind::OtherLibav},
    {"tak", SoundKind::OtherLibav},
    {"mpc", SoundKind::OtherLibav},
    {"mpc8", SoundKind::OtherLibav},
    {"shn", SoundKind::OtherLibav},
    {"dsf", SoundKind::OtherLibav},
    {"amr", SoundKind::OtherLibav},
    {"matroska,webm", SoundKind::OtherLibav},
    {"caf", SoundKind::OtherLibav},
};

// Keeps the library holding function loaded for good: libav's dependencies allocate in their
// constructors and never free, which a module unloading them would leak.
void keepLoaded(const void* function) {
  Dl_info info{};
  if (dladdr(function, &info) && info.dli_fname) dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

[[maybe_unused]] const bool libavKeptLoaded = [] {
  for (const void* f : {reinterpret_cast<const void*>(&avformat_version), reinterpret_cast<const void*>(&avcodec_version),
                        reinterpret_cast<const void*>(&avutil_version), reinterpret_cast<const void*>(&swresample_version)})
    keepLoaded(f);
  return true;
}();

// libavformat's own rule: a score above AVPROBE_SCORE_RETRY decides at once; below, it reads
// more, and once it has the whole file any score decides (a damaged raw AC-3 file, a few good
// frames in a row where seven were expected, scores 25 or 1).
constexpr int kPartialScore = AVPROBE_SCORE_RETRY + 1;
constexpr int kWholeFileScore = 1;
// What is probed: the first 64 KiB, then up to 1 MiB when that does not decide.
constexpr std::size_t kFirstProbeBytes = 64 * 1024;
constexpr std::size_t kLastProbeBytes = 1024 * 1024;

}  // namespace

void quietLibav() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

const std::string& libavAllowedDemuxers() {
  static const std::string names = [] {
    std::string list;
    for (const AllowedDemuxer& d : kAllowed) list += (list.empty() ? "" : ",") + std::string(d.name);
    return list;
  }();
  return names;
}

namespace {

const AllowedDemuxer* allowedDemuxerOf(const std::uint8_t* head, std::size_t size, bool wholeFile, const char* name,
                                       const AVInputFormat** found) {
  if (!head || size == 0 || size > INT32_MAX - AVPROBE_PADDING_SIZE) return nullptr;
  quietLibav();
  // libavformat's probes read up to AVPROBE_PADDING_SIZE zero bytes past the data.
  std::vector<std::uint8_t> padded(size + AVPROBE_PADDING_SIZE, 0);
  std::memcpy(padded.data(), head, size);
  AVProbeData probe{};
  probe.filename = name;  // its extension raises a score to 1, which decides only on a whole file
  probe.buf = padded.data();
  probe.buf_size = static_cast<int>(size);
  int score = 0;
  const AVInputFormat* format = av_probe_input_format3(&probe, 1, &score);
  if (!format || score < (wholeFile ? kWholeFileScore : kPartialScore)) return nullptr;
  for (const AllowedDemuxer& d : kAllowed)
    if (std::strcmp(format->name, d.name) == 0) {
      if (found) *found = format;
      return &d;
    }
  return nullptr;
}

const AllowedDemuxer* allowedDemuxerOfFile(int fd, std::uint64_t size, const std::string& name,
                                           const AVInputFormat** found) {
  for (const std::size_t limit : {kFirstProbeBytes, kLastProbeBytes}) {
    std::vector<std::uint8_t> head(static_cast<std::size_t>(std::min<std::uint64_t>(size, limit)));
    std::size_t got = 0;
    while (got < head.size()) {
      const ssize_t n = ::pread(fd, head.data() + got, head.size() - got, static_cast<off_t>(got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    const bool wholeFile = got == size;
    if (const AllowedDemuxer* d = allowedDemuxerOf(head.data(), got, wholeFile, name.c_str(), found)) return d;
    if (wholeFile || got < head.size()) break;
  }
  return nullptr;
}

}  // namespace

std::optional<SoundKind> libavKindOf(int fd, std::uint64_t size, const std::string& name) {
  const AllowedDemuxer* d = allowedDemuxerOfFile(fd, size, name, nullptr);
  if (!d) return std::nullopt;
  return d->kind;
}

const AVInputFormat* libavDemuxerOf(int fd, std::uint64_t size, const std::string& name) {
  const AVInputFormat* format = nullptr;
  return allowedDemuxerOfFile(fd, size, name, &format) ? format : nullptr;
}

}  // namespace audiere
