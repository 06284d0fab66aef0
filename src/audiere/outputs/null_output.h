// "null": a loopback mix that is rendered and thrown away, in real time by the device's clock
// thread (or on demand with clock=manual). Parameter rate=HZ (default 44100). Real-time null
// devices of one rate share one mix while any of them is open.
#pragma once

#include <memory>

#include "engine/output_backend.h"
#include "engine/parameter_list.h"

namespace audiere {

std::unique_ptr<OutputBackend> makeNullOutput(const ParameterList& parameters);

}  // namespace audiere
