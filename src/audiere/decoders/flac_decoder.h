// Decoder for native FLAC through libFLAC: a damaged frame is skipped and its place kept as
// silence, so that the rest of the file still plays and the length holds.
#pragma once

#include <memory>
#include <string>

#include "decoders/decoder.h"

namespace audiere {

// Null when the file is no FLAC stream libFLAC can open.
std::unique_ptr<Decoder> openFlacDecoder(const std::string& path);

}  // namespace audiere
