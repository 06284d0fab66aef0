// Chained Ogg Vorbis files (links one after another, each with streams of its own) are read by
// libvorbisfile, whose seeking open loses 8 bytes when a later link's headers are bad: such
// files are found and refused before that open.
#pragma once

namespace audiere {

// False when fd's file has a later link whose Vorbis headers libvorbisfile cannot read (it
// would refuse the file). Reads with pread: fd's offset is left where it was. A file whose
// last page belongs to its first link has no later link that libvorbisfile looks at, and only
// its first and last 64 KiB are read; a chained file is read through once.
bool laterLinksReadable(int fd);

}  // namespace audiere
