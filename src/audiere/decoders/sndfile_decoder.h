// Decoder for what libsndfile reads: WAV (PCM, float, ADPCM), AIFF, Opus and the other
// containers it knows (MP3, FLAC and Ogg Vorbis go to their own libraries directly).
#pragma once

#include <sndfile.h>

#include <memory>
#include <string>

#include "decoders/decoder.h"

namespace audiere {

// sf_open on a regular file only (a FIFO would block); null when libsndfile cannot open it.
SNDFILE* openSndfile(const std::string& path, SF_INFO& info);

// Null when libsndfile cannot open the file.
std::unique_ptr<Decoder> openSndfileDecoder(const std::string& path);

}  // namespace audiere
