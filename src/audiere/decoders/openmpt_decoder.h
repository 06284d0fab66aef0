// Decoder for tracker modules (MOD, S3M, XM, IT and the rest libopenmpt plays), rendered as
// stereo at 44.1 kHz. The song plays once; its end is libopenmpt's end of song.
#pragma once

#include <memory>
#include <string>

#include "decoders/decoder.h"

namespace audiere {

// Null when libopenmpt cannot load the file.
std::unique_ptr<Decoder> openOpenmptDecoder(const std::string& path);

}  // namespace audiere
