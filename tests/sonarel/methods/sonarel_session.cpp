/*
 * Drives the sonarel module inside the host for the tests, with the null audio device as the
 * default and the host's messages collected in messages_. The helpers record the variables and
 * objects they make in variables_ and objects_, and TearDown releases both. Method calls pass
 * through failureOf, which turns a host error into text; call then requires that text to be empty.
 * isPlaying calls the host directly, because it needs the returned value.
 */
#include "sonarel_session.h"

#include <cstdlib>
#include <iostream>

namespace methods_test {

std::string fixture(const std::string& name) { return std::string(SONAREL_FIXTURE_DIR) + "/" + name; }

void loadSonarel() {
  ASSERT_TRUE(host::loadModule(std::string(SONAREL_MODULE_DIR) + "/sonarel.so", "sonarel"));
}

void SonarelSession::SetUp() {
  // Set before the module is loaded; the last argument replaces a value already present in the
  // environment.
  setenv("AUDIERE_DEVICE", "null", 1);
  host::setMessageStream(&messages_);
  loadSonarel();
}

void SonarelSession::TearDown() {
  // destroy() leaves its id in objects_, so an object the test has destroyed is passed to
  // destroyObject a second time here.
  for (std::uint32_t id : objects_) host::destroyObject(id);
  for (IDL_VARIABLE* v : variables_) host::freeVariable(v);
  // messages_ ends with the fixture, so the host must stop pointing to it first.
  host::setMessageStream(&std::cout);
  setenv("AUDIERE_DEVICE", "null", 1);
}

IDL_VARIABLE* SonarelSession::named() {
  variables_.push_back(host::newVariable());
  return variables_.back();
}

IDL_VARIABLE* SonarelSession::text(std::string_view value) {
  IDL_VARIABLE* v = named();
  host::setString(v, value);
  return v;
}

IDL_VARIABLE* SonarelSession::number(double value) {
  IDL_VARIABLE* v = named();
  host::setFloat(v, IDL_TYP_DOUBLE, value);
  return v;
}

IDL_VARIABLE* SonarelSession::stringArray(std::int32_t count) {
  IDL_VARIABLE* v = named();
  host::setArray(v, IDL_TYP_STRING, count);
  return v;
}

IDL_VARIABLE* SonarelSession::object(const std::string& file,
                                      const std::vector<host::Keyword>& keywords) {
  IDL_VARIABLE* name = text(file);
  IDL_VARIABLE* args[] = {name};
  IDL_VARIABLE* created = host::newObject("SONAREL", args, keywords);
  IDL_VARIABLE* reference = named();
  // The reference moves into a named variable, so the test can use it until TearDown while the
  // variable from newObject is freed at once. If INIT fails, CallFailed leaves from the line above
  // and nothing is recorded.
  host::copyValue(created, reference);
  host::freeVariable(created);
  objects_.push_back(heapId(reference));
  return reference;
}

std::string SonarelSession::failureOf(IDL_VARIABLE* self, std::string_view method,
                                      const std::vector<IDL_VARIABLE*>& args,
                                      const std::vector<host::Keyword>& keywords) {
  // The host has to be told whether it calls a function or a procedure. The comparison is exact,
  // so method names must be given in capitals.
  const bool function = method == "INIT" || method == "ISPLAYING";
  try {
    IDL_VARIABLE* result = host::callMethod(self, method, function, args, keywords);
    if (result) host::freeVariable(result);
  } catch (const host::CallFailed& failure) {
    return failure.what();
  }
  return "";
}

void SonarelSession::call(IDL_VARIABLE* self, std::string_view method,
                          const std::vector<IDL_VARIABLE*>& args,
                          const std::vector<host::Keyword>& keywords) {
  const std::string failure = failureOf(self, method, args, keywords);
  // ASSERT_EQ returns from this helper only; the test body goes on after a failed call.
  ASSERT_EQ(failure, "") << "SONAREL::" << method;
}

std::string SonarelSession::creationFailure(IDL_VARIABLE* file,
                                            const std::vector<host::Keyword>& keywords) {
  IDL_VARIABLE* args[] = {file};
  try {
    IDL_VARIABLE* created = host::newObject("SONAREL", args, keywords);
    // Reached when INIT succeeds against expectation: the object is still recorded for TearDown,
    // and its id is read before the variable holding it is freed.
    objects_.push_back(heapId(created));
    host::freeVariable(created);
  } catch (const host::CallFailed& failure) {
    return failure.what();
  }
  return "";
}

bool SonarelSession::isPlaying(IDL_VARIABLE* self) {
  IDL_VARIABLE* result = host::callMethod(self, "ISPLAYING", true, {});
  EXPECT_NE(result, nullptr);
  // EXPECT_NE does not end the function, so a null result has to be stopped here before it is
  // read.
  if (!result) return false;
  const double value = IDL_DoubleScalar(result);
  host::freeVariable(result);
  return value != 0.0;
}

std::string SonarelSession::property(IDL_VARIABLE* self, const std::string& name) {
  IDL_VARIABLE* out = named();
  call(self, "GETPROPERTY", {}, {{name, out}});
  return host::stringOf(out);
}

void SonarelSession::setProperty(IDL_VARIABLE* self, const std::string& name,
                                 std::string_view value) {
  call(self, "SETPROPERTY", {}, {{name, text(value)}});
}

void SonarelSession::destroy(IDL_VARIABLE* self) { host::destroyObject(heapId(self)); }

}  // namespace methods_test
