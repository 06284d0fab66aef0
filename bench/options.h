// Command-line options of the benchmark programs: "--key value" pairs and bare words.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace bench {

class Options {
 public:
  Options(int argc, char** argv);

  bool has(const std::string& key) const { return values_.count(key) != 0; }
  std::string text(const std::string& key, const std::string& fallback = "") const;
  int integer(const std::string& key, int fallback) const;
  double number(const std::string& key, double fallback) const;
  // Comma-separated list, e.g. "--streams 16,64".
  std::vector<std::string> list(const std::string& key, const std::string& fallback) const;
  const std::vector<std::string>& words() const { return words_; }

 private:
  std::map<std::string, std::string> values_;
  std::vector<std::string> words_;
};

}  // namespace bench
