// The classic "key=value,key=value" parameter string of OpenDevice.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace audiere {

// One comma-separated piece of a parameter string, trimmed; blank pieces are left out.
struct ParameterPiece {
  std::string text;   // the whole piece
  std::string key;    // before the first '=', in lower case; may be empty
  std::string value;  // after it
  bool hasValue;      // the piece holds '='
};
std::vector<ParameterPiece> splitParameters(const char* text);

class ParameterList {
 public:
  // Pieces without '=' count as keys with an empty value; keys are trimmed and compared
  // without regard to case; a later duplicate overrides an earlier one.
  explicit ParameterList(const char* text = nullptr);

  bool has(const std::string& key) const;
  std::string get(const std::string& key, const std::string& fallback = "") const;
  // Integer value of key, or fallback when absent or not a number.
  int getInt(const std::string& key, int fallback) const;
  void set(const std::string& key, const std::string& value);
  // Keys in lower case, in the order first given.
  const std::vector<std::pair<std::string, std::string>>& entries() const { return entries_; }

 private:
  const std::string* find(const std::string& key) const;

  std::vector<std::pair<std::string, std::string>> entries_;
};

}  // namespace audiere
