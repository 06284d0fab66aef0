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

// The kind of the file open at fd (size bytes) when libavformat recognises it as one of the
// allowed audio containers; nothing otherwise. Probed as libavformat probes a file: its first
// 64 KiB, then up to 1 MiB; a strong score decides at once, any score once the whole file was
// probed, where the extension of name (the file's path) gives its formats a score of 1 as
// libavformat gives it. Reads with pread: fd's offset is left where it was.
std::optional<SoundKind> libavKindOf(int fd, std::uint64_t size, const std::string& name);

// The allowed demuxer for that file, as libavformat's own; null when there is none.
const AVInputFormat* libavDemuxerOf(int fd, std::uint64_t size, const std::string& name);

// The allowed demuxers' names, comma-separated (libavformat's format_whitelist).
const std::string& libavAllowedDemuxers();

// libav's log level set to quiet, once per process, before any other libav call.
void quietLibav();

}  // namespace audiere
