// SoundFileTypeOf: the extensions the writer knows, in one table.
#include <strings.h>

#include <cstring>

#include "audiere_files.h"

namespace audiere {
namespace {

constexpr struct {
  const char* extension;
  SoundFileType type;
} kExtensions[] = {
    {"wav", SFT_WAV},
    {"flac", SFT_FLAC},
    {"ogg", SFT_OGG_VORBIS},
    {"oga", SFT_OGG_VORBIS},
};

}  // namespace

bool SoundFileTypeOf(const char* filename, SoundFileType& type) {
  if (!filename) return false;
  const char* dot = std::strrchr(filename, '.');
  const char* slash = std::strrchr(filename, '/');
  // A dot before the last slash belongs to a folder: "my.songs/take" has no extension.
  if (!dot || (slash && dot < slash)) return false;
  for (const auto& e : kExtensions)
    if (strcasecmp(dot + 1, e.extension) == 0) {
      // Written only on a match, so the caller's value survives a false return. Case does not
      // matter: "a.WAV" gives SFT_WAV.
      type = e.type;
      return true;
    }
  return false;
}

}  // namespace audiere
