// The instance structure SONAREL of every SONAREL object.
#pragma once

namespace sonarel {

// Defines SONAREL with the host; a refusal is not detected.
void defineInstanceStructure();

}  // namespace sonarel
