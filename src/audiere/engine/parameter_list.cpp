/*
 * Splits a parameter text at its commas and keeps the result as key and value pairs, searched from
 * front to back. Keys are lowered both when stored and when looked up, which makes lookups ignore
 * case, while values keep theirs. Every entry goes in through set, so a key is held once.
 */
#include "engine/parameter_list.h"

#include <cctype>
#include <charconv>
#include <string_view>

namespace audiere {
namespace {

std::string trimmed(std::string_view s) {
  // The cast matters: isspace is undefined for a negative char, which bytes beyond ASCII can be.
  const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return std::string(s);
}

std::string lowered(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

std::vector<ParameterPiece> splitParameters(const char* text) {
  std::vector<ParameterPiece> pieces;
  if (!text) return pieces;
  std::string_view rest(text);
  while (!rest.empty()) {
    const auto comma = rest.find(',');
    const std::string piece = trimmed(rest.substr(0, comma));
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    if (piece.empty()) continue;
    const auto equals = piece.find('=');
    const bool hasValue = equals != std::string::npos;
    // Only the first '=' splits: "Device = a=b" gives key "device" and value "a=b". Without '='
    // the npos length makes the whole piece the key, and hasValue tells "rate" from "rate=".
    pieces.push_back({piece, lowered(trimmed(std::string_view(piece).substr(0, equals))),
                      hasValue ? trimmed(std::string_view(piece).substr(equals + 1)) : std::string(), hasValue});
  }
  return pieces;
}

ParameterList::ParameterList(const char* text) {
  for (const ParameterPiece& piece : splitParameters(text))
    if (!piece.key.empty()) set(piece.key, piece.value);
}

// The pointer leads into entries_, so it holds only until the next set, which may move the
// entries.
const std::string* ParameterList::find(const std::string& key) const {
  const std::string k = lowered(key);
  for (const auto& [name, value] : entries_)
    if (name == k) return &value;
  return nullptr;
}

bool ParameterList::has(const std::string& key) const { return find(key) != nullptr; }

std::string ParameterList::get(const std::string& key, const std::string& fallback) const {
  const std::string* v = find(key);
  return v ? *v : fallback;
}

int ParameterList::getInt(const std::string& key, int fallback) const {
  const std::string* v = find(key);
  if (!v) return fallback;
  int n = 0;
  const auto [end, error] = std::from_chars(v->data(), v->data() + v->size(), n);
  // The whole value must be a number that fits an int: "20ms" gives the fallback, not 20.
  return error == std::errc() && end == v->data() + v->size() ? n : fallback;
}

void ParameterList::set(const std::string& key, const std::string& value) {
  const std::string k = lowered(key);
  for (auto& [name, old] : entries_)
    if (name == k) {
      // Replaced in place, so the key keeps its first position in entries().
      old = value;
      return;
    }
  entries_.emplace_back(k, value);
}

}  // namespace audiere
