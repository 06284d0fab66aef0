// A host session with the sonarel module loaded, as the interpreter would drive it: objects made
// with the host's object creation, methods called by name through its dispatcher.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "host/session.h"

namespace methods_test {

// A fixture file of the standard set.
std::string fixture(const std::string& name);
// Loads sonarel.so into the host (nothing when it is loaded already).
void loadSonarel();

class SonarelSession : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Named variables owned by the test, freed at the end of the test.
  idl::Variable* named();
  idl::Variable* text(std::string_view value);
  idl::Variable* number(double value);
  idl::Variable* stringArray(std::int32_t count);

  // A new SONAREL object for `file` (INIT runs); its reference lives in a named variable.
  idl::Variable* object(const std::string& file, const std::vector<host::Keyword>& keywords = {});
  // The text of the error that ended the call, or "" when the call returned.
  std::string failureOf(idl::Variable* self, std::string_view method,
                        const std::vector<idl::Variable*>& args = {},
                        const std::vector<host::Keyword>& keywords = {});
  void call(idl::Variable* self, std::string_view method,
            const std::vector<idl::Variable*>& args = {},
            const std::vector<host::Keyword>& keywords = {});
  // The text of the error that INIT ended with when creating an object, "" when it did not.
  std::string creationFailure(idl::Variable* file, const std::vector<host::Keyword>& keywords = {});

  bool isPlaying(idl::Variable* self);
  // One field through GETPROPERTY.
  std::string property(idl::Variable* self, const std::string& name);
  void setProperty(idl::Variable* self, const std::string& name, std::string_view value);
  void destroy(idl::Variable* self);

  // What the host printed as messages during the test.
  std::string messages() const { return messages_.str(); }

  std::uint32_t heapId(const idl::Variable* reference) const { return reference->value.hvid; }

 private:
  std::vector<idl::Variable*> variables_;
  std::vector<std::uint32_t> objects_;
  std::ostringstream messages_;
};

}  // namespace methods_test
