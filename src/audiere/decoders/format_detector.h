// Recognises a sound file from its first bytes. The extension is only a hint; tracker modules
// come late, since their probes accept almost anything, and libavformat's audio containers last.
#pragma once

#include <optional>
#include <string>

#include "audiere.h"
#include "decoders/sound_kind.h"

namespace audiere {

// Nothing for a file that is empty, unreadable, not a regular file or not audio. A format
// other than FF_AUTODETECT is taken as the caller's word: only the file's presence is checked.
std::optional<SoundKind> detectSoundKind(const std::string& path, FileFormat format = FF_AUTODETECT);

}  // namespace audiere
