/*
 * Splits the command line once, in the constructor, into key-value pairs and bare words; the typed
 * getters convert the stored text on each call.
 */
#include "options.h"

#include <sstream>

namespace bench {

Options::Options(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // A "--key" in last place has no value and becomes a word.
    if (a.rfind("--", 0) == 0 && i + 1 < argc) {
      // A repeated key keeps its last value.
      values_[a.substr(2)] = argv[++i];
    } else {
      words_.push_back(a);
    }
  }
}

std::string Options::text(const std::string& key, const std::string& fallback) const {
  const auto it = values_.find(key);
  return it == values_.end() ? fallback : it->second;
}

int Options::integer(const std::string& key, int fallback) const {
  return has(key) ? std::stoi(text(key)) : fallback;
}

double Options::number(const std::string& key, double fallback) const {
  return has(key) ? std::stod(text(key)) : fallback;
}

std::vector<std::string> Options::list(const std::string& key, const std::string& fallback) const {
  std::vector<std::string> items;
  std::istringstream in(text(key, fallback));
  // Empty items are dropped, so "16,,64" gives 16 and 64.
  for (std::string item; std::getline(in, item, ',');)
    if (!item.empty()) items.push_back(item);
  return items;
}

}  // namespace bench
