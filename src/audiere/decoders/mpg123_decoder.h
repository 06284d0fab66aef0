// Decoder for MPEG audio (MP3) through libmpg123 itself, told to be quiet: through libsndfile
// it would print its resync notes about damaged files on stderr. The end is mpg123's end of
// stream; the length is exact with a Xing/LAME header and an estimate without.
#pragma once

#include <memory>
#include <string>

#include "decoders/decoder.h"

namespace audiere {

// Null when libmpg123 finds no MPEG audio in the file.
std::unique_ptr<Decoder> openMpg123Decoder(const std::string& path);

}  // namespace audiere
