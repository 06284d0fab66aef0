#include "tag_reader.h"

#include "audiere.h"

namespace sonarel {

std::string readTag(const char* fileName, const char* key) {
  audiere::SampleSourcePtr source(audiere::OpenSampleSource(fileName, audiere::FF_AUTODETECT));
  std::string result = "Unknown";
  if (!source) return result;
  const std::string wanted(key);
  const int count = source->getTagCount();
  for (int i = 0; i < count; ++i) {
    // Exact match only: same bytes, same case; the first of several equal keys wins.
    if (std::string(source->getTagKey(i)) == wanted) {
      result = source->getTagValue(i);
      break;
    }
  }
  return result;
}

}  // namespace sonarel
