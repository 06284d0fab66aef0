// OpenSampleSource: format detection and tags now, the decoder later.
#include <optional>
#include <string>

#include "audiere.h"
#include "decoders/file_sample_source.h"
#include "decoders/format_detector.h"
#include "tags/tag_cache.h"

namespace audiere {

SampleSource* OpenSampleSource(const char* filename, FileFormat format) {
  if (!filename || !*filename) return nullptr;
  const std::string path(filename);
  const std::optional<SoundKind> kind = detectSoundKind(path, format);
  if (!kind) return nullptr;
  return new FileSampleSource(path, *kind, cachedTags(path, *kind));
}

}  // namespace audiere
