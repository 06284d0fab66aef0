// Tags of the files opened last, so that back-to-back opens of one unchanged file (a caller
// that opens a new source for each tag it asks for) parse it once. Audio is never cached.
#pragma once

#include <cstdint>
#include <string>

#include "decoders/sound_kind.h"
#include "tags/tag_reader.h"

namespace audiere {

// readTags(path, kind), served from the cache when the file is the one read before: same device,
// inode, size, and modification and change times to the nanosecond. A file whose modification
// or change time is less than 2 s old is read afresh and not kept (a same-size rewrite within
// one tick of the kernel's clock would look unchanged).
TagList cachedTags(const std::string& path, SoundKind kind);

// How many times cachedTags read a file's tags since the library was loaded (for tests).
std::uint64_t tagFileReads();

}  // namespace audiere
