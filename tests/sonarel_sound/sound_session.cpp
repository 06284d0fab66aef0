/*
 * Builds test inputs as host variables, drives the sound routines by name and turns the host's
 * call failures into test results. Sample values start as doubles, are converted to the requested
 * element type and are written into the array the host allocated. Variables made through the
 * fixture stay in one list until teardown, while the host's messages collect in a stream the
 * fixture owns.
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

template <class T>
void store(std::uint8_t* data, std::size_t i, double value) {
  // llround takes halves away from zero, so 2.5 gives 3 and -2.5 gives -3. The cast then wraps
  // instead of clamping: 300 stored as an unsigned byte becomes 44.
  const T x = std::is_floating_point_v<T> ? static_cast<T>(value) : static_cast<T>(std::llround(value));
  std::memcpy(data + i * sizeof(T), &x, sizeof(T));
}

void storeAs(IdlTypeCode type, std::uint8_t* data, std::size_t i, double value) {
  switch (type) {
    case IDL_TYP_BYTE: store<std::uint8_t>(data, i, value); break;
    case IDL_TYP_INT: store<std::int16_t>(data, i, value); break;
    case IDL_TYP_LONG: store<std::int32_t>(data, i, value); break;
    case IDL_TYP_FLOAT: store<float>(data, i, value); break;
    case IDL_TYP_DOUBLE: store<double>(data, i, value); break;
    case IDL_TYP_UINT: store<std::uint16_t>(data, i, value); break;
    case IDL_TYP_ULONG: store<std::uint32_t>(data, i, value); break;
    case IDL_TYP_LONG64: store<std::int64_t>(data, i, value); break;
    // Beyond 2^63 llround overflows: the top of the range goes through its unsigned value.
    case IDL_TYP_ULONG64: {
      // Adding 0.5 before floor turns 2.5 into 3. The value must be non-negative and round to less
      // than 2^64, or the cast is undefined.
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
  // A failed assertion leaves SetUp at once; the test body is then skipped, but TearDown still
  // runs.
  ASSERT_TRUE(host::loadModule(std::string(SONAREL_MODULE_DIR) + "/sonarel_sound.so", "sonarel_sound"));
  ASSERT_TRUE(host::loadModule(std::string(SONAREL_MODULE_DIR) + "/sonarel.so", "sonarel"));
}

void SoundSession::TearDown() {
  stopAll();
  host::setInterruptPending(false);
  for (IDL_VARIABLE* v : variables_) host::freeVariable(v);
  // messages_ dies with the fixture, so the host must stop pointing at it first.
  host::setMessageStream(&std::cout);
  setenv("AUDIERE_DEVICE", "null", 1);
}

// The fixture keeps ownership: callers must not free the result, or TearDown would free it twice.
IDL_VARIABLE* SoundSession::named() {
  variables_.push_back(host::newVariable());
  return variables_.back();
}

IDL_VARIABLE* SoundSession::number(double value) {
  IDL_VARIABLE* v = named();
  host::setFloat(v, IDL_TYP_DOUBLE, value);
  return v;
}

IDL_VARIABLE* SoundSession::array(IdlTypeCode type, const std::vector<double>& values,
                                   std::vector<std::int32_t> dims) {
  IDL_VARIABLE* v = named();
  std::uint8_t* data = host::setArray(v, type, static_cast<std::int32_t>(values.size()));
  for (std::size_t i = 0; i < values.size(); ++i) storeAs(type, data, i, values[i]);
  if (dims.empty()) dims = {static_cast<std::int32_t>(values.size())};
  // The data was allocated flat, and only the shape is rewritten here. The product of dims must
  // therefore equal the value count: six values fit {2, 3}.
  v->value.arr->n_dim = static_cast<std::int32_t>(dims.size());
  for (std::size_t d = 0; d < dims.size(); ++d) v->value.arr->dim[d] = dims[d];
  return v;
}

std::string SoundSession::soundFailure(IDL_VARIABLE* data, IDL_VARIABLE* rate,
                                       const std::vector<host::Keyword>& keywords) {
  std::vector<IDL_VARIABLE*> args{data};
  // A null rate leaves the argument out altogether.
  if (rate) args.push_back(rate);
  try {
    host::call("SONAREL_SOUND", false, args, keywords);
  } catch (const host::CallFailed& failure) {
    return failure.what();
  }
  return "";
}

void SoundSession::sound(IDL_VARIABLE* data, double rate, const std::vector<host::Keyword>& keywords) {
  EXPECT_EQ(soundFailure(data, number(rate), keywords), "");
}

void SoundSession::stopAll() {
  try {
    host::call("SONAREL_SOUND_STOP", false, {});
  } catch (const host::CallFailed& failure) {
    ADD_FAILURE() << failure.what();
  }
}

bool SoundSession::playing() {
  IDL_VARIABLE* result = host::call("SONAREL_SOUND_PLAYING", true, {});
  EXPECT_NE(result, nullptr);
  // EXPECT_NE records a failure without returning, so null needs its own exit.
  if (!result) return false;
  const double value = IDL_DoubleScalar(result);
  // This result comes from the call and is not in variables_, so it is freed here, after its value
  // is read.
  host::freeVariable(result);
  return value != 0.0;
}

}  // namespace sound_test
