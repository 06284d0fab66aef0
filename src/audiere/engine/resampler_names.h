// The device parameter "resampler=NAME": OpenAL Soft's resamplers by short name, looked up by
// their OpenAL name (later versions renumber them). The pitch of every stream goes through it.
#pragma once

#include <AL/al.h>

#include <string>

namespace audiere {

// The resampler used when the parameter is absent or names none of the table's.
inline constexpr const char* kDefaultResampler = "bsinc24";

// Index for AL_SOURCE_RESAMPLER_SOFT of the resampler named key ("point", "linear", "cubic",
// "bsinc12", "bsinc24"; without regard to case) on the current context, the default's for an
// unknown key, -1 when OpenAL has neither (its own default then applies).
ALint findResampler(const std::string& key);
// True for the table's names (without regard to case): the values the parameter takes.
bool isResamplerName(const std::string& key);

}  // namespace audiere
