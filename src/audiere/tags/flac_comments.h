// The Vorbis comments of a native FLAC file read through libFLAC, in the file's order and with
// empty values kept (TagLib's property map drops "COMMENT=" and sorts the keys).
#pragma once

#include <optional>
#include <string>

#include "tags/tag_reader.h"

namespace audiere {

// Nothing when the file has no comment block (its tags may then be in an ID3 tag). fd: the
// open file, read from its start; it stays open.
std::optional<TagList> readFlacComments(int fd);

}  // namespace audiere
