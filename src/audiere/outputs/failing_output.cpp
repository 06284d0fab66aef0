/*
 * Returns a null backend without looking at the parameters.
 */
#include "outputs/failing_output.h"

namespace audiere {

std::unique_ptr<OutputBackend> makeFailingOutput(const ParameterList&) { return nullptr; }

}  // namespace audiere
