#include "string_routines.h"

#include <fnmatch.h>
#include <regex.h>

#include <algorithm>
#include <cctype>

#include "builtin_arguments.h"

namespace console {
namespace {

std::string lowered(std::string s) {
  for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return s;
}

Value strings(const BuiltinCall& c, std::size_t i) { return convert(c.defined(i), Type::String); }

// A compiled POSIX extended expression, freed with its owner.
class Regex {
 public:
  Regex(const BuiltinCall& c, const std::string& pattern, bool foldCase) {
    const int rc = regcomp(&re_, pattern.c_str(), REG_EXTENDED | (foldCase ? REG_ICASE : 0));
    if (rc != 0) {
      char why[256];
      regerror(rc, &re_, why, sizeof why);
      throw Error(c.routine + ": Error in regular expression " + pattern + ": " + why + ".");
    }
  }
  ~Regex() { regfree(&re_); }
  Regex(const Regex&) = delete;
  Regex& operator=(const Regex&) = delete;
  std::size_t groups() const { return re_.re_nsub; }
  // The match (and its groups) at or after `from`; empty when there is none.
  std::vector<regmatch_t> match(const std::string& s, std::size_t from = 0) const {
    std::vector<regmatch_t> m(re_.re_nsub + 1);
    const int flags = from > 0 ? REG_NOTBOL : 0;
    if (regexec(&re_, s.c_str() + from, m.size(), m.data(), flags) != 0) return {};
    for (regmatch_t& g : m)
      if (g.rm_so >= 0) g.rm_so += static_cast<regoff_t>(from), g.rm_eo += static_cast<regoff_t>(from);
    return m;
  }

 private:
  regex_t re_{};
};

}  // namespace

// STRMID(s, first [, length], /REVERSE_OFFSET): characters from `first` (0-based; from the end
// with /REVERSE_OFFSET), `length` of them or the rest.
std::optional<Value> strMid(Interpreter&, BuiltinCall& c) {
  const std::vector<std::size_t> pos = c.positional();
  const Value s = strings(c, pos[0]);
  const Value first = convert(c.defined(pos[1]), Type::Long64);
  const bool hasLength = pos.size() > 2;
  const Value length = hasLength ? convert(c.defined(pos[2]), Type::Long64) : Value::integer(Type::Long64, 0);
  if (first.array && length.array && first.size() != length.size())
    throw Error("STRMID: Arrays of positions and lengths must have the same number of elements.");
  // Arrays of positions or lengths give a row per string: r[i, j] = STRMID(s[j], first[i], length[i]).
  const bool rows = first.array || length.array;
  const std::size_t m = rows ? std::max(first.size(), length.size()) : 1;
  const bool reverse = keywordFlag(c, "REVERSE_OFFSET");
  Value r = Value::zeros(Type::String, 0, s.array || rows);
  for (const std::string& x : s.strings)
    for (std::size_t i = 0; i < m; ++i) {
      const auto n = static_cast<std::int64_t>(x.size());
      const std::int64_t f = first.ints[first.array ? i : 0];
      const std::int64_t start = std::max<std::int64_t>(reverse ? n - 1 - f : f, 0);
      const std::int64_t count = hasLength ? std::max<std::int64_t>(length.ints[length.array ? i : 0], 0) : n;
      r.strings.push_back(start >= n ? "" : x.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(std::min(count, n - start))));
    }
  std::vector<std::size_t> dims = s.array ? s.shape() : std::vector<std::size_t>{};
  if (rows) dims.insert(dims.begin(), m);
  if (r.array) r.reshape(dims);
  return r;
}

// STRPOS(s, search [, pos], /REVERSE_OFFSET, /REVERSE_SEARCH): the first (last) position of
// `search`, -1 when absent.
std::optional<Value> strPos(Interpreter&, BuiltinCall& c) {
  const std::vector<std::size_t> pos = c.positional();
  const Value s = strings(c, pos[0]);
  const std::string search = scalarText(c, pos[1]);
  const bool backward = keywordFlag(c, "REVERSE_SEARCH");
  const bool hasStart = pos.size() > 2;
  const std::int64_t startArg = hasStart ? scalarInteger(c, pos[2]) : 0;
  Value r = likeShape(Type::Long, s);
  for (const std::string& x : s.strings) {
    const auto n = static_cast<std::int64_t>(x.size());
    std::int64_t start = startArg;
    if (keywordFlag(c, "REVERSE_OFFSET")) start = n - 1 - startArg;
    std::size_t at;
    if (backward) {
      if (!hasStart) start = n;
      at = start < 0 ? std::string::npos : x.rfind(search, static_cast<std::size_t>(start));
    } else {
      at = x.find(search, static_cast<std::size_t>(std::max<std::int64_t>(start, 0)));
    }
    r.ints.push_back(at == std::string::npos ? -1 : static_cast<std::int64_t>(at));
  }
  return r;
}

// STRPUT, dest, source [, pos]: overwrites dest's characters from `pos`; the length stays.
std::optional<Value> strPut(Interpreter&, BuiltinCall& c) {
  const std::vector<std::size_t> pos = c.positional();
  if (!c.args[pos[0]].named) throw Error("STRPUT: Expression must be named variable in this context: <Expression>.");
  Value dest = strings(c, pos[0]);
  const std::string source = convert(c.defined(pos[1]), Type::String).strings.at(0);
  const std::int64_t at = pos.size() > 2 ? std::max<std::int64_t>(scalarInteger(c, pos[2]), 0) : 0;
  for (std::string& x : dest.strings)
    if (static_cast<std::size_t>(at) < x.size())
      x.replace(static_cast<std::size_t>(at), std::min(source.size(), x.size() - static_cast<std::size_t>(at)), source, 0,
                std::min(source.size(), x.size() - static_cast<std::size_t>(at)));
  *c.args[pos[0]].slot = dest;
  return std::nullopt;
}

// STRSPLIT(s [, pattern], /EXTRACT, /REGEX, /PRESERVE_NULL, /FOLD_CASE, COUNT=, LENGTH=): the
// pieces between separators (any character of `pattern`, or matches of the expression with
// /REGEX; blanks and tabs by default), as start positions or with /EXTRACT as strings.
std::optional<Value> strSplit(Interpreter&, BuiltinCall& c) {
  const std::vector<std::size_t> pos = c.positional();
  const std::string s = scalarText(c, pos[0]);
  const std::string pattern = pos.size() > 1 ? scalarText(c, pos[1]) : std::string(" \t");
  const bool regex = keywordFlag(c, "REGEX"), keepEmpty = keywordFlag(c, "PRESERVE_NULL");
  std::vector<std::pair<std::size_t, std::size_t>> pieces;  // start, length
  std::size_t start = 0;
  auto piece = [&](std::size_t end) {
    if (keepEmpty || end > start) pieces.emplace_back(start, end - start);
  };
  if (regex) {
    const Regex re(c, pattern, keywordFlag(c, "FOLD_CASE"));
    std::size_t from = 0;
    while (from <= s.size()) {
      const std::vector<regmatch_t> m = re.match(s, from);
      if (m.empty()) break;
      const auto so = static_cast<std::size_t>(m[0].rm_so), eo = static_cast<std::size_t>(m[0].rm_eo);
      if (eo == so) {  // an empty match separates nothing: look one character further
        if (so >= s.size()) break;
        from = so + 1;
        continue;
      }
      piece(so);
      start = from = eo;
    }
  } else {
    for (std::size_t i = 0; i < s.size(); ++i)
      if (pattern.find(s[i]) != std::string::npos) {
        piece(i);
        start = i + 1;
      }
  }
  piece(s.size());
  setOutputKeyword(c, "COUNT", Value::integer(Type::Long, static_cast<std::int64_t>(pieces.size())));
  if (pieces.empty()) {  // nothing but separators: '' (or position 0), COUNT 0
    setOutputKeyword(c, "LENGTH", Value::integer(Type::Long, 0));
    return keywordFlag(c, "EXTRACT") ? Value::string("") : Value::integer(Type::Long, 0);
  }
  Value lengths = Value::zeros(Type::Long, 0, true);
  for (const auto& [b, n] : pieces) lengths.ints.push_back(static_cast<std::int64_t>(n));
  setOutputKeyword(c, "LENGTH", lengths);
  if (keywordFlag(c, "EXTRACT")) {
    Value r = Value::zeros(Type::String, 0, true);
    for (const auto& [b, n] : pieces) r.strings.push_back(s.substr(b, n));
    return r;
  }
  Value r = Value::zeros(Type::Long, 0, true);
  for (const auto& [b, n] : pieces) r.ints.push_back(static_cast<std::int64_t>(b));
  return r;
}

// STRJOIN(strings [, delimiter], /SINGLE): the elements of each row joined (all of them with
// /SINGLE); a one-dimensional array gives one string.
std::optional<Value> strJoin(Interpreter&, BuiltinCall& c) {
  const std::vector<std::size_t> pos = c.positional();
  const Value s = strings(c, pos[0]);
  const std::string delimiter = pos.size() > 1 ? scalarText(c, pos[1]) : "";
  const std::vector<std::size_t> shape = s.shape();
  const std::size_t row = keywordFlag(c, "SINGLE") || !s.array ? s.size() : shape[0];
  Value r = Value::zeros(Type::String, 0, false);
  for (std::size_t i = 0; i < s.size(); i += row) {
    std::string joined;
    for (std::size_t k = 0; k < row; ++k) joined += (k ? delimiter : "") + s.strings[i + k];
    r.strings.push_back(joined);
  }
  if (r.strings.size() > 1 || (shape.size() > 1 && row != s.size())) {
    r.array = true;
    r.reshape(std::vector<std::size_t>(shape.begin() + 1, shape.end()));
  }
  return r;
}

// STRCOMPRESS(s, /REMOVE_ALL): each run of blanks and tabs becomes one blank, or goes.
std::optional<Value> strCompress(Interpreter&, BuiltinCall& c) {
  Value s = strings(c, c.positional()[0]);
  const bool all = keywordFlag(c, "REMOVE_ALL");
  for (std::string& x : s.strings) {
    std::string out;
    bool blank = false;
    for (char ch : x) {
      if (ch == ' ' || ch == '\t') {
        blank = true;
        continue;
      }
      if (blank && !all) out += ' ';
      blank = false;
      out += ch;
    }
    if (blank && !all) out += ' ';
    x = out;
  }
  return s;
}

namespace {

// Pairs element i of `a` and `b`, a scalar going with every element of the other; the result
// has the shape of the array (the shorter one when both are arrays).
template <typename F>
Value pairwise(const Value& a, const Value& b, F f) {
  const Value& shape = !a.array ? b : !b.array ? a : (a.size() <= b.size() ? a : b);
  Value r = likeShape(Type::Byte, shape);
  for (std::size_t i = 0; i < shape.size(); ++i)
    r.ints.push_back(f(a.strings[a.array ? i : 0], b.strings[b.array ? i : 0]));
  return r;
}

}  // namespace

// STRCMP(a, b [, n], /FOLD_CASE): 1 where the strings (their first n characters) are equal.
std::optional<Value> strCmp(Interpreter&, BuiltinCall& c) {
  const std::vector<std::size_t> pos = c.positional();
  const bool fold = keywordFlag(c, "FOLD_CASE");
  const bool limited = pos.size() > 2;
  const std::int64_t n = limited ? scalarInteger(c, pos[2]) : 0;
  if (limited && n < 0) throw Error("STRCMP: Value of N must be non-negative.");
  return pairwise(strings(c, pos[0]), strings(c, pos[1]), [&](std::string x, std::string y) {
    if (limited) x = x.substr(0, static_cast<std::size_t>(n)), y = y.substr(0, static_cast<std::size_t>(n));
    return fold ? lowered(x) == lowered(y) : x == y;
  });
}

// STRMATCH(s, pattern, /FOLD_CASE): wildcard match of the whole string (*, ?, [...]).
std::optional<Value> strMatch(Interpreter&, BuiltinCall& c) {
  const std::vector<std::size_t> pos = c.positional();
  const int flags = keywordFlag(c, "FOLD_CASE") ? FNM_CASEFOLD : 0;
  return pairwise(strings(c, pos[0]), strings(c, pos[1]), [&](const std::string& x, const std::string& p) {
    return fnmatch(p.c_str(), x.c_str(), flags) == 0;
  });
}

// STREGEX(s, expression, /BOOLEAN, /EXTRACT, /SUBEXPR, /FOLD_CASE, LENGTH=): the position of
// the first match (-1 when none), whether it matched, or the matched text; with /SUBEXPR one
// row per string of the whole match and each group.
std::optional<Value> strRegex(Interpreter&, BuiltinCall& c) {
  const std::vector<std::size_t> pos = c.positional();
  const Value s = strings(c, pos[0]);
  const Regex re(c, scalarText(c, pos[1]), keywordFlag(c, "FOLD_CASE"));
  const bool boolean = keywordFlag(c, "BOOLEAN"), extract = keywordFlag(c, "EXTRACT");
  const bool sub = keywordFlag(c, "SUBEXPR");
  if (boolean) {
    Value r = likeShape(Type::Byte, s);
    for (const std::string& x : s.strings) r.ints.push_back(!re.match(x).empty());
    return r;
  }
  const std::size_t columns = sub ? re.groups() + 1 : 1;
  Value at = Value::zeros(Type::Long, 0, s.array || columns > 1);
  Value length = at;
  Value text = Value::zeros(Type::String, 0, at.array);
  for (const std::string& x : s.strings) {
    const std::vector<regmatch_t> m = re.match(x);
    for (std::size_t g = 0; g < columns; ++g) {
      const bool hit = !m.empty() && m[g].rm_so >= 0;
      at.ints.push_back(hit ? m[g].rm_so : -1);
      length.ints.push_back(hit ? m[g].rm_eo - m[g].rm_so : -1);
      text.strings.push_back(hit ? x.substr(static_cast<std::size_t>(m[g].rm_so), static_cast<std::size_t>(m[g].rm_eo - m[g].rm_so)) : "");
    }
  }
  std::vector<std::size_t> dims = s.array ? s.shape() : std::vector<std::size_t>{};
  if (columns > 1) dims.insert(dims.begin(), columns);
  if (at.array)
    for (Value* v : {&at, &length, &text}) v->reshape(dims);
  setOutputKeyword(c, "LENGTH", length);
  return extract ? text : at;
}

Value stringArrayBytes(const Value& s) {
  std::size_t longest = 1;
  for (const std::string& x : s.strings) longest = std::max(longest, x.size());
  Value r = Value::zeros(Type::Byte, longest * s.size(), true);
  for (std::size_t i = 0; i < s.size(); ++i)
    for (std::size_t k = 0; k < s.strings[i].size(); ++k) r.ints[i * longest + k] = static_cast<unsigned char>(s.strings[i][k]);
  std::vector<std::size_t> dims = s.shape();
  dims.insert(dims.begin(), longest);
  r.reshape(dims);
  return r;
}

}  // namespace console
