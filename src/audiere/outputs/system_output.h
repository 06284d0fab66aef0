// "openal": the system's output through OpenAL Soft's own backends (PulseAudio/PipeWire, ALSA,
// JACK, OSS), mixed on OpenAL's thread. Parameter device=NAME picks an OpenAL device by name.
#pragma once

#include <memory>

#include "engine/output_backend.h"
#include "engine/parameter_list.h"

namespace audiere {

std::unique_ptr<OutputBackend> makeSystemOutput(const ParameterList& parameters);

}  // namespace audiere
