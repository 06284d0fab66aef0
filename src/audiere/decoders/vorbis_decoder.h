// Decoder for Ogg Vorbis through libvorbisfile (libsndfile's Vorbis path leaks on damaged files).
#pragma once

#include <memory>
#include <string>

#include "decoders/decoder.h"

namespace audiere {

// Null when the file is no Ogg Vorbis stream libvorbisfile can open.
std::unique_ptr<Decoder> openVorbisDecoder(const std::string& path);

}  // namespace audiere
