#include "field_access.h"

#include <cstddef>

#include "exceptions.h"
#include "upper_case.h"

namespace IDLInterface {

VariableRef selfInstance(idl::Variable* self) {
  if (self->type != idl::TYP_OBJREF) idl::ErrorNotObjectRef(self, idl::MSG_LONGJMP);
  return VariableRef(idl::ObjectInstance(self));
}

VariableRef getField(const VariableRef& structure, const std::string& name) {
  if (structure.variable->type != idl::TYP_STRUCT) throw IDLInterfaceException("Expected a structure");
  const std::string tagName = upperCase(name);
  idl::Variable* tag = nullptr;
  // Quiet lookup: a missing tag comes back as -1 and becomes our own exception.
  const std::ptrdiff_t offset =
      idl::FindStructTag(structure.variable->value.s.sdef, tagName.c_str(), idl::MSG_QUIET, &tag);
  if (offset == -1) throw IDLInterfaceException("Couldn't find field " + name + " in structure");
  // Integer arithmetic: a null structure address plus 0 stays null, so the tag's own data is used.
  auto* data = reinterpret_cast<std::uint8_t*>(reinterpret_cast<std::uintptr_t>(structure.data) +
                                               static_cast<std::uintptr_t>(offset));
  return VariableRef(tag, data);
}

}  // namespace IDLInterface
