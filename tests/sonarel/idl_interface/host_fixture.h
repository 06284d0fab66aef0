// Host-side set-up shared by the access-layer tests: the SONAREL instance structure defined
// once per process, objects of it, and named variables released after each test.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/session.h"
#include "idl_interface/exceptions.h"
#include "module/instance_structure.h"

namespace sonarel_test {

// The text of the access-layer error that `action` throws, or "(no exception)".
inline std::string messageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const IDLInterface::IDLInterfaceException& e) {
    return e.what();
  }
  return "(no exception)";
}

inline void defineSonarelOnce() {
  if (!host::structureDefined("SONAREL")) sonarel::defineInstanceStructure();
}

class HostVariables {
 public:
  HostVariables() = default;
  HostVariables(const HostVariables&) = delete;
  HostVariables& operator=(const HostVariables&) = delete;
  ~HostVariables() {
    for (IDL_VARIABLE* v : named_) host::freeVariable(v);
    for (std::uint32_t id : objects_) host::destroyObject(id);
  }

  IDL_VARIABLE* undefined() { return named_.emplace_back(host::newVariable()); }
  IDL_VARIABLE* string(const std::string& text) {
    IDL_VARIABLE* v = undefined();
    host::setString(v, text);
    return v;
  }
  IDL_VARIABLE* integer(IdlTypeCode type, std::int64_t value) {
    IDL_VARIABLE* v = undefined();
    host::setInteger(v, type, value);
    return v;
  }
  IDL_VARIABLE* array(IdlTypeCode type, std::int32_t count) {
    IDL_VARIABLE* v = undefined();
    host::setArray(v, type, count);
    return v;
  }
  // A named object reference to a new SONAREL object.
  IDL_VARIABLE* sonarelObject() {
    defineSonarelOnce();
    IDL_VARIABLE* temporary = host::newObject("SONAREL", {});
    IDL_VARIABLE* v = undefined();
    host::copyValue(temporary, v);
    objects_.push_back(temporary->value.hvid);
    host::freeVariable(temporary);
    return v;
  }

 private:
  std::vector<IDL_VARIABLE*> named_;
  std::vector<std::uint32_t> objects_;
};

}  // namespace sonarel_test
