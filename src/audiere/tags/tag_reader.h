// Reads a file's tags through TagLib's property map, whatever the tag format (RIFF INFO or
// ID3v2 in WAV, ID3v2 in AIFF and MP3, Vorbis comments, MP4 atoms, APE tags, ASF, module titles); the Vorbis comments of
// native FLAC files through libFLAC, which keeps their order and their empty values.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "decoders/sound_kind.h"

namespace audiere {

using TagList = std::vector<std::pair<std::string, std::string>>;

// Keys lower case ("title"), values UTF-8; a key with several values gives several tags in the
// file's order (the property map orders the keys themselves). Empty for a file without tags or
// whose tags cannot be read.
TagList readTags(const std::string& path, SoundKind kind);

}  // namespace audiere
