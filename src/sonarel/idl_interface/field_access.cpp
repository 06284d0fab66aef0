#include "field_access.h"

#include <cstddef>

#include "exceptions.h"
#include "upper_case.h"

namespace IDLInterface {

VariableRef selfInstance(IDL_VARIABLE* self) {
  if (self->type != IDL_TYP_OBJREF) IDL_MessageVE_REQOBJREF(self, IDL_MSG_LONGJMP);
  IDL_VARIABLE* instance = IdlObjectInstance(self);
  // The interpreter calls a method only with a live object; anything else is not one.
  if (instance == nullptr) IDL_MessageVE_REQOBJREF(self, IDL_MSG_LONGJMP);
  return VariableRef(instance);
}

VariableRef getField(const VariableRef& structure, const std::string& name) {
  if (structure.variable->type != IDL_TYP_STRUCT) throw IDLInterfaceException("Expected a structure");
  const std::string tagName = upperCase(name);
  IDL_VARIABLE* tag = nullptr;
  // Quiet lookup: a missing tag comes back as -1 and becomes our own exception.
  const std::ptrdiff_t offset =
      IDL_StructTagInfoByName(structure.variable->value.s.sdef, tagName.c_str(), IDL_MSG_INFO, &tag);
  if (offset == -1) throw IDLInterfaceException("Couldn't find field " + name + " in structure");
  // Integer arithmetic: a null structure address plus 0 stays null, so the tag's own data is used.
  auto* data = reinterpret_cast<std::uint8_t*>(reinterpret_cast<std::uintptr_t>(structure.data) +
                                               static_cast<std::uintptr_t>(offset));
  return VariableRef(tag, data);
}

}  // namespace IDLInterface
