/*
 * Checks the text of AUDIERE_PARAMETERS piece by piece against one table of keys, where each entry
 * brings its own check of a value. pieceProblem puts the first thing wrong with a piece into
 * words, and an empty result lets checkedParameters store it. The complaint lists the accepted
 * keys from that same table, so a new entry is both taken and advertised.
 */
#include "engine/parameter_keys.h"

#include <charconv>
#include <iterator>

#include "engine/resampler_names.h"
#include "outputs/openal_latency.h"

namespace audiere {
namespace {

// from_chars skips no blanks and takes no '+', and the end test refuses trailing text, so
// "48000Hz" fails. A number too large for long fails too, and so counts as no whole number.
bool isWholeNumber(const std::string& value, long& n) {
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), n);
  return error == std::errc() && end == value.data() + value.size();
}

const char* rateProblem(const std::string& value) {
  long hz = 0;
  if (!isWholeNumber(value, hz)) return "is not a whole number";
  return hz >= 8000 && hz <= 192000 ? nullptr : "is out of range";
}

const char* latencyProblem(const std::string& value) {
  long ms = 0;
  if (isOpenAlLatency(value)) return nullptr;
  // Reached only by values isOpenAlLatency turned down, so one that parses is a number out of
  // range.
  return isWholeNumber(value, ms) ? "is out of range" : "is neither a whole number nor system";
}

const char* resamplerProblem(const std::string& value) {
  return isResamplerName(value) ? nullptr : "is not one of its values";
}

constexpr ParameterKey kKeys[] = {
    {"rate", "8000..192000 (Hz, the mix rate)", rateProblem},
    {"latency", "5..500 (ms, the system output's buffer, process-wide) or system", latencyProblem},
    {"resampler", "point, linear, cubic, bsinc12 or bsinc24 (the pitch shift's resampler)", resamplerProblem},
};

std::string acceptedKeys() {
  std::string text;
  for (const ParameterKey& key : kKeys) {
    if (!text.empty()) text += ", ";
    text += std::string(key.name) + "=" + key.form;
  }
  return text;
}

}  // namespace

std::span<const ParameterKey> parameterKeys() { return kKeys; }

namespace {

// What is wrong with piece, "" when the library takes it.
std::string pieceProblem(const ParameterPiece& piece) {
  const std::string quoted = "\"" + piece.text + "\"";
  // Comes before the key and value checks: "rate=48000;latency=20" has no comma and is one piece,
  // whose value "48000;latency=20" would otherwise be blamed as no whole number.
  if (piece.text.find(';') != std::string::npos) return quoted + " holds ';' (separate the settings with ',')";
  if (piece.key.empty()) return quoted + " has no key";
  const ParameterKey* known = nullptr;
  for (const ParameterKey& key : kKeys)
    if (piece.key == key.name) known = &key;
  if (!known) return "unknown key \"" + piece.key + "\"";
  if (piece.value.empty()) return quoted + " has no value";
  const char* problem = known->problem(piece.value);
  return problem ? "\"" + piece.key + "=" + piece.value + "\" " + problem : "";
}

}  // namespace

ParameterList checkedParameters(const char* text, std::string& complaint) {
  complaint.clear();
  ParameterList checked;
  for (const ParameterPiece& piece : splitParameters(text)) {
    const std::string problem = pieceProblem(piece);
    if (problem.empty()) {
      // A refused duplicate leaves an earlier good value standing: "rate=44100,rate=5" keeps
      // 44100.
      checked.set(piece.key, piece.value);
    } else if (complaint.empty()) {
      complaint = "AUDIERE_PARAMETERS: " + problem + " and is ignored; accepted keys: " + acceptedKeys();
    }
  }
  return checked;
}

}  // namespace audiere
