// Decoder for what libsndfile reads: WAV (PCM, float, ADPCM), AIFF, FLAC, Ogg Vorbis, Opus and
// the other containers it knows (MP3 goes to libmpg123 directly).
#pragma once

#include <memory>
#include <string>

#include "decoders/decoder.h"

namespace audiere {

// Null when libsndfile cannot open the file.
std::unique_ptr<Decoder> openSndfileDecoder(const std::string& path);

}  // namespace audiere
