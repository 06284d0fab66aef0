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
  IDL_VARIABLE* named();
  IDL_VARIABLE* text(std::string_view value);
  IDL_VARIABLE* number(double value);
  IDL_VARIABLE* stringArray(std::int32_t count);

  // A new SONAREL object for `file` (INIT runs); its reference lives in a named variable.
  IDL_VARIABLE* object(const std::string& file, const std::vector<host::Keyword>& keywords = {});
  // The text of the error that ended the call, or "" when the call returned.
  std::string failureOf(IDL_VARIABLE* self, std::string_view method,
                        const std::vector<IDL_VARIABLE*>& args = {},
                        const std::vector<host::Keyword>& keywords = {});
  void call(IDL_VARIABLE* self, std::string_view method,
            const std::vector<IDL_VARIABLE*>& args = {},
            const std::vector<host::Keyword>& keywords = {});
  // The text of the error that INIT ended with when creating an object, "" when it did not.
  std::string creationFailure(IDL_VARIABLE* file, const std::vector<host::Keyword>& keywords = {});

  bool isPlaying(IDL_VARIABLE* self);
  // One field through GETPROPERTY.
  std::string property(IDL_VARIABLE* self, const std::string& name);
  void setProperty(IDL_VARIABLE* self, const std::string& name, std::string_view value);
  void destroy(IDL_VARIABLE* self);

  // What the host printed as messages during the test.
  std::string messages() const { return messages_.str(); }

  std::uint32_t heapId(const IDL_VARIABLE* reference) const { return reference->value.hvid; }

 private:
  std::vector<IDL_VARIABLE*> variables_;
  std::vector<std::uint32_t> objects_;
  std::ostringstream messages_;
};

}  // namespace methods_test
