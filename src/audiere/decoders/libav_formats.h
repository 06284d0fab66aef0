// The audio containers libavformat may read for the library, and their detection. Only these
// demuxers are ever used: the playlist, concat, HLS, DASH, image and subtitle demuxers follow
// names written inside a file, and are never chosen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "decoders/sound_kind.h"

struct AVInputFormat;

namespace audiere {

// The kind of a file whose first bytes libavformat recognises as one of the allowed audio
// containers; nothing otherwise. Looks only at the bytes given.
std::optional<SoundKind> libavKindOf(const std::uint8_t* head, std::size_t size);

// The allowed demuxer for those bytes, as libavformat's own; null when there is none.
const AVInputFormat* libavDemuxerOf(const std::uint8_t* head, std::size_t size);

// The allowed demuxers' names, comma-separated (libavformat's format_whitelist).
const std::string& libavAllowedDemuxers();

// libav's log level set to quiet, once per process, before any other libav call.
void quietLibav();

}  // namespace audiere
