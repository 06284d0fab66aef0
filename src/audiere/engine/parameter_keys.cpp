/*
 * Checks the settings string against a table of known keys. The string is parsed first, then each
 * pair is kept only if its key is in the table and that entry's check accepts the value.
 */
#include "engine/parameter_keys.h"

#include <charconv>
#include <iterator>

#include "outputs/openal_latency.h"

namespace audiere {
namespace {

bool isRate(const std::string& value) {
  int hz = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), hz);
  // The whole text must be the number: "44100Hz" stops early and "" fails to parse, so both are
  // refused.
  return error == std::errc() && end == value.data() + value.size() && hz >= 8000 && hz <= 192000;
}

constexpr ParameterKey kKeys[] = {
    {"rate", "8000..192000 (Hz, the mix rate)", isRate},
    {"latency", "5..500 (ms, the system output's buffer, process-wide) or system", isOpenAlLatency},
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

ParameterList checkedParameters(const char* text, std::string& complaint) {
  complaint.clear();
  ParameterList checked;
  const ParameterList given(text);
  for (const auto& [name, value] : given.entries()) {
    const ParameterKey* known = nullptr;
    for (const ParameterKey& key : kKeys)
      if (name == key.name) known = &key;
    if (known && known->accepts(value)) {
      checked.set(name, value);
      continue;
    }
    // Only the first refusal is described, though later ones are dropped too: "rate=4000,foo=1"
    // yields an empty list and a complaint about rate.
    if (complaint.empty())
      complaint = "AUDIERE_PARAMETERS: " + (known ? "\"" + name + "=" + value + "\" is out of range"
                                                  : "unknown key \"" + name + "\"") +
                  " and is ignored; accepted keys: " + acceptedKeys();
  }
  return checked;
}

}  // namespace audiere
