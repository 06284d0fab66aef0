// Decoder through libavformat and libavcodec for the audio containers the dedicated decoders do
// not take (MP4/M4A with AAC or ALAC, WavPack, APE, WMA, AC-3, ...). libavformat reads through
// the file descriptor opened here, with one of the allowed demuxers and no way to open any other
// file or address; the length is the container's, the end is trimmed to it where it is exact.
#pragma once

#include <memory>
#include <string>

#include "decoders/decoder.h"

namespace audiere {

// Null when the file is not a regular file, not one of the allowed containers, or holds no
// audio stream libavcodec decodes.
std::unique_ptr<Decoder> openLibavDecoder(const std::string& path);

}  // namespace audiere
