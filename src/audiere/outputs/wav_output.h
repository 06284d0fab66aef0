// "wav": a loopback mix written to a WAV file (32-bit float, stereo, 44.1 kHz unless rate=HZ)
// as it is rendered, in real time or with clock=manual. libsndfile rewrites the header's sizes
// after every block, so the file is a valid WAV file at any moment. Parameter file=PATH.
#pragma once

#include <memory>

#include "engine/output_backend.h"
#include "engine/parameter_list.h"

namespace audiere {

// Null without a file parameter.
std::unique_ptr<OutputBackend> makeWavOutput(const ParameterList& parameters);

}  // namespace audiere
