/*
 * Drives the module through the host for one test at a time: variables and objects are made here,
 * methods are called by name, and TearDown gives back what was made. SetUp selects the null device
 * and redirects messages before the module is loaded. Variables come from named(), which records
 * each one for release, and object() and creationFailure() record heap ids in the same way. Method
 * calls other than isPlaying() go through failureOf(), which turns a thrown host::CallFailed into
 * text.
 */
#include "sonarel_session.h"

#include <cstdlib>
#include <iostream>

namespace methods_test {

std::string fixture(const std::string& name) { return std::string(SONAREL_FIXTURE_DIR) + "/" + name; }

void loadSonarel() {
  // A failed assertion returns from this function only; the caller carries on without the module.
  ASSERT_TRUE(host::loadModule(std::string(SONAREL_MODULE_DIR) + "/sonarel.so", "sonarel"));
}

void SonarelSession::SetUp() {
  setenv("AUDIERE_DEVICE", "null", 1);
  host::setMessageStream(&messages_);
  loadSonarel();
}

void SonarelSession::TearDown() {
  // Ids rather than references are kept, so an object can be destroyed even when the variable that
  // referred to it is gone.
  for (std::uint32_t id : objects_) host::destroyObject(id);
  for (idl::Variable* v : variables_) host::freeVariable(v);
  // The host must let go of messages_ before the fixture, which owns that stream, is destroyed.
  host::setMessageStream(&std::cout);
  // A test may have pointed the variable at another device, as WavCapture does; the next test
  // starts from the null device again.
  setenv("AUDIERE_DEVICE", "null", 1);
}

idl::Variable* SonarelSession::named() {
  variables_.push_back(host::newVariable());
  return variables_.back();
}

idl::Variable* SonarelSession::text(std::string_view value) {
  idl::Variable* v = named();
  host::setString(v, value);
  return v;
}

idl::Variable* SonarelSession::number(double value) {
  idl::Variable* v = named();
  host::setFloat(v, idl::TYP_DOUBLE, value);
  return v;
}

idl::Variable* SonarelSession::stringArray(std::int32_t count) {
  idl::Variable* v = named();
  host::setArray(v, idl::TYP_STRING, count);
  return v;
}

idl::Variable* SonarelSession::object(const std::string& file,
                                      const std::vector<host::Keyword>& keywords) {
  idl::Variable* name = text(file);
  idl::Variable* args[] = {name};
  idl::Variable* created = host::newObject("SONAREL", args, keywords);
  idl::Variable* reference = named();
  // The reference is copied into a recorded variable first, so the one returned by the host can be
  // freed at once. If INIT fails, newObject throws before this point and no id is recorded.
  host::copyValue(created, reference);
  host::freeVariable(created);
  objects_.push_back(heapId(reference));
  return reference;
}

std::string SonarelSession::failureOf(idl::Variable* self, std::string_view method,
                                      const std::vector<idl::Variable*>& args,
                                      const std::vector<host::Keyword>& keywords) {
  // The dispatcher must be told whether a method is a function. The comparison is case-sensitive,
  // and a new function method has to be added here or it is called as a procedure.
  const bool function = method == "INIT" || method == "ISPLAYING";
  try {
    idl::Variable* result = host::callMethod(self, method, function, args, keywords);
    if (result) host::freeVariable(result);
  } catch (const host::CallFailed& failure) {
    return failure.what();
  }
  return "";
}

void SonarelSession::call(idl::Variable* self, std::string_view method,
                          const std::vector<idl::Variable*>& args,
                          const std::vector<host::Keyword>& keywords) {
  const std::string failure = failureOf(self, method, args, keywords);
  // Ends only this helper: the failure is recorded, but the calling test continues with its next
  // statement.
  ASSERT_EQ(failure, "") << "SONAREL::" << method;
}

std::string SonarelSession::creationFailure(idl::Variable* file,
                                            const std::vector<host::Keyword>& keywords) {
  idl::Variable* args[] = {file};
  try {
    idl::Variable* created = host::newObject("SONAREL", args, keywords);
    // Creation may succeed where a test expected an error; the id is recorded so TearDown still
    // destroys the object.
    objects_.push_back(heapId(created));
    host::freeVariable(created);
  } catch (const host::CallFailed& failure) {
    return failure.what();
  }
  return "";
}

bool SonarelSession::isPlaying(idl::Variable* self) {
  idl::Variable* result = host::callMethod(self, "ISPLAYING", true, {});
  EXPECT_NE(result, nullptr);
  // EXPECT_NE does not return, so this check keeps a null result from being read.
  if (!result) return false;
  const double value = idl::ToDouble(result);
  host::freeVariable(result);
  return value != 0.0;
}

std::string SonarelSession::property(idl::Variable* self, const std::string& name) {
  idl::Variable* out = named();
  call(self, "GETPROPERTY", {}, {{name, out}});
  return host::stringOf(out);
}

void SonarelSession::setProperty(idl::Variable* self, const std::string& name,
                                 std::string_view value) {
  call(self, "SETPROPERTY", {}, {{name, text(value)}});
}

// The id stays in objects_, so TearDown passes it to host::destroyObject a second time.
void SonarelSession::destroy(idl::Variable* self) { host::destroyObject(heapId(self)); }

}  // namespace methods_test
