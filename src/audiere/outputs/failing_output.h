// "fail": a device that always fails to open, for tests that need an open to fail
// (AUDIERE_DEVICE=fail makes OpenDevice() return no device, without a notice or a fallback).
#pragma once

#include <memory>

#include "engine/output_backend.h"
#include "engine/parameter_list.h"

namespace audiere {

std::unique_ptr<OutputBackend> makeFailingOutput(const ParameterList& parameters);

}  // namespace audiere
