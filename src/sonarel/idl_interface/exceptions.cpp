/*
 * Raises one fixed error text for the scalar checks that share it.
 */
#include "exceptions.h"

namespace IDLInterface {

void throwNotScalar() { throw IDLInterfaceException("Expected a scaler but got an array"); }

}  // namespace IDLInterface
