/*
 * Turns .dlm text into a DlmFile and back. readDlm works line by line, raises module and routine
 * names to upper case so that later comparisons can be exact, and stops at the first bad line by
 * throwing a DlmError with its number. writeDlm puts the lines in an order that readDlm accepts,
 * with MODULE first.
 */
#include "dlm_file.h"

#include <cctype>
#include <charconv>
#include <sstream>

namespace console {

namespace {

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Carriage returns count as blanks, so files with CRLF line ends read the same as others.
std::string trim(const std::string& s) {
  const std::size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

// The whole word must be a number from 0 to kMaxParams: "3x" fails because parsing stops before
// the end, "-1" and "70000" fail the range test.
int count(const std::string& word, int line) {
  if (upper(word) == "IDL_MAXPARAMS") return kMaxParams;
  int n = 0;
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), n);
  if (ec != std::errc() || end != word.data() + word.size() || n < 0 || n > kMaxParams)
    throw DlmError{line, "bad argument count '" + word + "'"};
  return n;
}

}  // namespace

DlmFile readDlm(std::istream& in) {
  DlmFile dlm;
  std::string text;
  int line = 0;
  while (std::getline(in, text)) {
    ++line;
    text = trim(text);
    if (text.empty() || text[0] == '#') continue;
    std::istringstream words(text);
    std::string key;
    words >> key;
    key = upper(key);
    std::string rest;
    std::getline(words, rest);
    rest = trim(rest);
    // An empty module name doubles as the sign that no MODULE line has been seen, which holds
    // because a MODULE line without a name is refused.
    if (dlm.module.empty() && key != "MODULE") throw DlmError{line, "MODULE must come first"};
    if (key == "MODULE") {
      if (!dlm.module.empty()) throw DlmError{line, "a second MODULE line"};
      if (rest.empty() || rest.find(' ') != std::string::npos) throw DlmError{line, "MODULE needs one name"};
      dlm.module = upper(rest);
    } else if (key == "DESCRIPTION") {
      dlm.description = rest;
    } else if (key == "VERSION") {
      dlm.version = rest;
    } else if (key == "SOURCE") {
      dlm.source = rest;
    } else if (key == "BUILD_DATE") {
      dlm.buildDate = rest;
    } else if (key == "STRUCTURE") {
      if (rest.empty()) throw DlmError{line, "STRUCTURE needs a name"};
      dlm.structures.push_back(upper(rest));
    } else if (key == "FUNCTION" || key == "PROCEDURE") {
      DlmRoutine r;
      r.function = key == "FUNCTION";
      std::istringstream fields(rest);
      std::vector<std::string> parts;
      for (std::string w; fields >> w;) parts.push_back(w);
      if (parts.empty()) throw DlmError{line, key + " needs a name"};
      r.name = upper(parts[0]);
      std::size_t i = 1;
      // A single count sets both limits: "F 2" gives 2 to 2, "F 1 3 KEYWORDS" gives 1 to 3 with
      // keywords, and "F" alone gives 0 to 0.
      if (i < parts.size() && upper(parts[i]) != "KEYWORDS") r.minArgs = r.maxArgs = count(parts[i++], line);
      if (i < parts.size() && upper(parts[i]) != "KEYWORDS") r.maxArgs = count(parts[i++], line);
      if (i < parts.size() && upper(parts[i]) == "KEYWORDS") {
        r.keywords = true;
        ++i;
      }
      // Each accepted word has moved i on, so a remainder means an extra word: "F 1 2 3" stops at
      // i = 3 of 4 and reports '3'.
      if (i != parts.size()) throw DlmError{line, "unexpected '" + parts[i] + "'"};
      if (r.maxArgs < r.minArgs) throw DlmError{line, "maximum below minimum for " + r.name};
      dlm.routines.push_back(r);
    } else {
      throw DlmError{line, "unknown line '" + key + "'"};
    }
  }
  if (dlm.module.empty()) throw DlmError{line, "no MODULE line"};
  return dlm;
}

void writeDlm(std::ostream& out, const DlmFile& dlm) {
  out << "# Written by the build from the module's routine tables.\n";
  out << "MODULE " << dlm.module << '\n';
  // Empty fields are left out; reading the file back leaves them empty again.
  if (!dlm.description.empty()) out << "DESCRIPTION " << dlm.description << '\n';
  if (!dlm.version.empty()) out << "VERSION " << dlm.version << '\n';
  if (!dlm.source.empty()) out << "SOURCE " << dlm.source << '\n';
  if (!dlm.buildDate.empty()) out << "BUILD_DATE " << dlm.buildDate << '\n';
  for (const std::string& s : dlm.structures) out << "STRUCTURE " << s << '\n';
  for (const DlmRoutine& r : dlm.routines) {
    out << (r.function ? "FUNCTION " : "PROCEDURE ") << r.name << ' ' << r.minArgs << ' ';
    // Larger limits are written as the word too, since count() would refuse a number above
    // kMaxParams.
    if (r.maxArgs >= kMaxParams) out << "IDL_MAXPARAMS";
    else out << r.maxArgs;
    if (r.keywords) out << " KEYWORDS";
    out << '\n';
  }
}

}  // namespace console
