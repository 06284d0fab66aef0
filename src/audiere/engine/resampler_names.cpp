/*
 * Maps the short resampler names to OpenAL Soft's own and searches the names the current context
 * reports for the index. The index is looked up on each call and not kept, since it belongs to the
 * OpenAL in use.
 */
#include "engine/resampler_names.h"

#include <AL/alext.h>
#include <strings.h>

#include <cstring>

#include "engine/al_extensions.h"

namespace audiere {
namespace {

struct ResamplerName {
  const char* key;
  const char* openal;  // OpenAL Soft's name; 1.20 and later add " (fast)" variants after it
};

constexpr ResamplerName kResamplers[] = {
    {"point", "Nearest"},
    {"linear", "Linear"},
    {"cubic", "Cubic"},
    {"bsinc12", "11th order Sinc"},
    {"bsinc24", "23rd order Sinc"},
};

ALint findByOpenAlName(const char* wanted) {
  const auto getStringi = alExtensions().getStringi;
  if (!getStringi || !alIsExtensionPresent("AL_SOFT_source_resampler")) return -1;
  const ALint count = alGetInteger(AL_NUM_RESAMPLERS_SOFT);
  ALint prefixMatch = -1;
  for (ALint i = 0; i < count; ++i) {
    const char* name = getStringi(AL_RESAMPLER_NAME_SOFT, i);
    if (!name) continue;
    if (std::strcmp(name, wanted) == 0) return i;
    // Only remembered, as an exact name may still follow: with "Linear (fast)" at 1 and "Linear"
    // at 2, "Linear" gives 2.
    if (prefixMatch < 0 && std::strncmp(name, wanted, std::strlen(wanted)) == 0) prefixMatch = i;
  }
  return prefixMatch;
}

const char* openAlName(const std::string& key) {
  for (const ResamplerName& entry : kResamplers)
    if (strcasecmp(entry.key, key.c_str()) == 0) return entry.openal;
  return nullptr;
}

}  // namespace

bool isResamplerName(const std::string& key) { return openAlName(key) != nullptr; }

ALint findResampler(const std::string& key) {
  const char* wanted = openAlName(key);
  // kDefaultResampler must stay a key of kResamplers, or a null name would reach strcmp.
  if (!wanted) wanted = openAlName(kDefaultResampler);
  return findByOpenAlName(wanted);
}

}  // namespace audiere
