/*
 * Loads both modules into the test host and calls the SONAREL_SOUND routines as a user's program
 * would. The session builds IDL variables from plain doubles, passes them to the host and turns a
 * failed call into its message text, with an empty string for success. Every variable made through
 * it goes into one list that TearDown frees, so tests do not free them. Sounds are stopped before
 * that, and SetUp must have loaded the modules before any call.
 */
#include "sound_session.h"

#include <cmath>
#include <cstdlib>
#include <iostream>

namespace sound_test {

std::vector<double> sine(std::size_t n, double rate, double hz, double amplitude) {
  std::vector<double> out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = amplitude * std::sin(2 * M_PI * hz * static_cast<double>(i) / rate);
  return out;
}

namespace {

// Integers are rounded to the nearest value, because a plain cast would cut towards zero and
// distort a sine. The value must fit in T.
template <class T>
void store(std::uint8_t* data, std::size_t i, double value) {
  const T x = std::is_floating_point_v<T> ? static_cast<T>(value) : static_cast<T>(std::llround(value));
  std::memcpy(data + i * sizeof(T), &x, sizeof(T));
}

void storeAs(idl::TypeCode type, std::uint8_t* data, std::size_t i, double value) {
  switch (type) {
    case idl::TYP_BYTE: store<std::uint8_t>(data, i, value); break;
    case idl::TYP_INT: store<std::int16_t>(data, i, value); break;
    case idl::TYP_LONG: store<std::int32_t>(data, i, value); break;
    case idl::TYP_FLOAT: store<float>(data, i, value); break;
    case idl::TYP_DOUBLE: store<double>(data, i, value); break;
    case idl::TYP_UINT: store<std::uint16_t>(data, i, value); break;
    case idl::TYP_ULONG: store<std::uint32_t>(data, i, value); break;
    case idl::TYP_LONG64: store<std::int64_t>(data, i, value); break;
    // Beyond 2^63 llround overflows: the top of the range goes through its unsigned value.
    case idl::TYP_ULONG64: {
      // For example, 2^63 + 2^62, the crest of a half-scale sine, is too big for a signed 64-bit
      // integer but fits here. Negative values must not be passed.
      const std::uint64_t x = static_cast<std::uint64_t>(std::floor(value + 0.5));
      std::memcpy(data + i * 8, &x, 8);
      break;
    }
    default: break;  // strings, complex, pointers: left zeroed
  }
}

}  // namespace

void SoundSession::SetUp() {
  setenv("AUDIERE_DEVICE", "null", 1);
  host::setMessageStream(&messages_);
  ASSERT_TRUE(host::loadModule(std::string(SONAREL_MODULE_DIR) + "/sonarel_sound.so", "sonarel_sound"));
  ASSERT_TRUE(host::loadModule(std::string(SONAREL_MODULE_DIR) + "/sonarel.so", "sonarel"));
}

void SoundSession::TearDown() {
  stopAll();
  host::setInterruptPending(false);
  for (idl::Variable* v : variables_) host::freeVariable(v);
  // The fixture's own stream is about to be destroyed, so the host must stop writing to it.
  host::setMessageStream(&std::cout);
  setenv("AUDIERE_DEVICE", "null", 1);
}

idl::Variable* SoundSession::named() {
  variables_.push_back(host::newVariable());
  return variables_.back();
}

idl::Variable* SoundSession::number(double value) {
  idl::Variable* v = named();
  host::setFloat(v, idl::TYP_DOUBLE, value);
  return v;
}

idl::Variable* SoundSession::array(idl::TypeCode type, const std::vector<double>& values,
                                   std::vector<std::int32_t> dims) {
  idl::Variable* v = named();
  // Created as a flat array, then reshaped by overwriting the dimensions. The product of dims must
  // equal the number of values, as with 12 values and {3, 4}.
  std::uint8_t* data = host::setArray(v, type, static_cast<std::int32_t>(values.size()));
  for (std::size_t i = 0; i < values.size(); ++i) storeAs(type, data, i, values[i]);
  if (dims.empty()) dims = {static_cast<std::int32_t>(values.size())};
  v->value.arr->n_dim = static_cast<std::int32_t>(dims.size());
  for (std::size_t d = 0; d < dims.size(); ++d) v->value.arr->dim[d] = dims[d];
  return v;
}

std::string SoundSession::soundFailure(idl::Variable* data, idl::Variable* rate,
                                       const std::vector<host::Keyword>& keywords) {
  std::vector<idl::Variable*> args{data};
  // A null rate is left out altogether, giving a call with one argument.
  if (rate) args.push_back(rate);
  try {
    host::call("SONAREL_SOUND", false, args, keywords);
  } catch (const host::CallFailed& failure) {
    return failure.what();
  }
  return "";
}

void SoundSession::sound(idl::Variable* data, double rate, const std::vector<host::Keyword>& keywords) {
  EXPECT_EQ(soundFailure(data, number(rate), keywords), "");
}

void SoundSession::stopAll() {
  try {
    host::call("SONAREL_SOUND_STOP", false, {});
  } catch (const host::CallFailed& failure) {
    // Recorded instead of thrown, so TearDown still goes on to free the variables.
    ADD_FAILURE() << failure.what();
  }
}

bool SoundSession::playing() {
  idl::Variable* result = host::call("SONAREL_SOUND_PLAYING", true, {});
  EXPECT_NE(result, nullptr);
  if (!result) return false;
  const double value = idl::ToDouble(result);
  // The result belongs to the caller and is not in the session's list, so it is freed here once
  // its value is read.
  host::freeVariable(result);
  return value != 0.0;
}

}  // namespace sound_test
