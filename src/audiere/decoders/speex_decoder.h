// Decoder for Ogg Speex through libogg and libspeex. The length is the last page's granule
// position, the end is trimmed to it; seeking walks the pages from the start (no decoding) to one
// a few seconds before the frame and decodes on from there. Ogg's page checksums keep damaged data away from libspeex, which would
// print its notes about corrupt packets on stderr.
#pragma once

#include <memory>
#include <string>

#include "decoders/decoder.h"

namespace audiere {

// Null when the file's first stream is not Speex or its header is not one libspeex decodes.
std::unique_ptr<Decoder> openSpeexDecoder(const std::string& path);

}  // namespace audiere
