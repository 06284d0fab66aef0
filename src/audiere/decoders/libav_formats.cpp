#include "decoders/libav_formats.h"

#include <dlfcn.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
}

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

// Below this probe score libavformat itself asks for more data before deciding.
constexpr int kMinimumScore = AVPROBE_SCORE_RETRY + 1;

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

const AllowedDemuxer* allowedDemuxerOf(const std::uint8_t* head, std::size_t size, const AVInputFormat** found) {
  if (!head || size == 0 || size > INT32_MAX - AVPROBE_PADDING_SIZE) return nullptr;
  quietLibav();
  // libavformat's probes read up to AVPROBE_PADDING_SIZE zero bytes past the data.
  std::vector<std::uint8_t> padded(size + AVPROBE_PADDING_SIZE, 0);
  std::memcpy(padded.data(), head, size);
  AVProbeData probe{};
  probe.filename = "";  // the content alone decides, never the name
  probe.buf = padded.data();
  probe.buf_size = static_cast<int>(size);
  int score = 0;
  const AVInputFormat* format = av_probe_input_format3(&probe, 1, &score);
  if (!format || score < kMinimumScore) return nullptr;
  for (const AllowedDemuxer& d : kAllowed)
    if (std::strcmp(format->name, d.name) == 0) {
      if (found) *found = format;
      return &d;
    }
  return nullptr;
}

}  // namespace

std::optional<SoundKind> libavKindOf(const std::uint8_t* head, std::size_t size) {
  const AllowedDemuxer* d = allowedDemuxerOf(head, size, nullptr);
  if (!d) return std::nullopt;
  return d->kind;
}

const AVInputFormat* libavDemuxerOf(const std::uint8_t* head, std::size_t size) {
  const AVInputFormat* format = nullptr;
  return allowedDemuxerOf(head, size, &format) ? format : nullptr;
}

}  // namespace audiere
