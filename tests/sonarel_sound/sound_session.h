// A host session with sonarel_sound (and sonarel, for file sounds) loaded: arrays of any host
// type and shape made as the interpreter lays them out, the routines called by name.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "host/session.h"

namespace sound_test {

// n frames of a sine of amplitude at hz, sampled at rate.
std::vector<double> sine(std::size_t n, double rate, double hz, double amplitude);

class SoundSession : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

 public:
  IDL_VARIABLE* named();
  IDL_VARIABLE* number(double value);
  // An array of type with dims (IDL order: the first varies fastest) holding values converted
  // to the type (integers rounded).
  IDL_VARIABLE* array(IdlTypeCode type, const std::vector<double>& values, std::vector<std::int32_t> dims = {});

  // SONAREL_SOUND, data, rate with keywords (a null keyword variable stands for /KEY); the
  // error text, "" when the call returned.
  std::string soundFailure(IDL_VARIABLE* data, IDL_VARIABLE* rate, const std::vector<host::Keyword>& keywords = {});
  void sound(IDL_VARIABLE* data, double rate, const std::vector<host::Keyword>& keywords = {});
  void stopAll();
  bool playing();

  std::string messages() const { return messages_.str(); }

 private:
  std::vector<IDL_VARIABLE*> variables_;
  std::ostringstream messages_;
};

}  // namespace sound_test
