/*
 * Scans a source's tags in index order; strcmp makes the key match case-sensitive, and later
 * duplicates are ignored.
 */
#include "files/file_tags.h"

#include <cstring>

namespace sonarel_sound {

const char* firstTag(audiere::SampleSource& source, const char* key) {
  for (int i = 0; i < source.getTagCount(); ++i)
    if (std::strcmp(source.getTagKey(i), key) == 0) return source.getTagValue(i);
  return "";
}

}  // namespace sonarel_sound
