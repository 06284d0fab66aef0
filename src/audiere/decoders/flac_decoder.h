// Decoder for native FLAC through libFLAC: a frame lost to damage keeps its place as silence, so
// that the rest of the file still plays and the length holds; one whose checksum fails keeps
// what libavcodec decodes of it (flac_frame_salvage.h).
#pragma once

#include <memory>
#include <string>

#include "decoders/decoder.h"

namespace audiere {

// Null when the file is no FLAC stream libFLAC can open.
std::unique_ptr<Decoder> openFlacDecoder(const std::string& path);

}  // namespace audiere
