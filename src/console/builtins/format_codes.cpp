/*
 * Turns a format string into a tree of FormatItem and walks that tree over values, to make output
 * lines or to read input lines. Format's constructor picks parseCFormat for a body that opens with
 * % and Parser for the rest. Its write and read flatten their values into single elements and give
 * run a Sink, and run repeats walk until the elements are used up. Writer places formatted text at
 * a column of the current record; Reader cuts fields from the current line and passes them to
 * store. readFree needs no format but shares store and flattenTargets with Reader.
 */
#include "format_codes.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "error.h"
#include "format.h"

namespace console {

enum class ItemKind { Data, Text, Group, Slash, Colon, Dollar, Skip, Tab, TabLeft };

// One node of a parsed format. Kind decides which of the other fields count: a Group uses repeat
// and group, a Text item only text.
struct FormatItem {
  ItemKind kind = ItemKind::Text;
  char code = 0;  // A I F D E G Z O B for data; C-style: the conversion letter
  int repeat = 1;
  // For Skip and TabLeft this holds a distance in columns, and for Tab a column counted from 1.
  int width = -1;  // -1: the type's default
  int digits = -1;
  int exponent = -1;
  std::string text;  // quoted text; C-style: the % with its flags, width and precision
  bool cStyle = false;
  bool left = false;  // A-w: left-justified
  std::vector<FormatItem> group;
};

namespace {

// Recursive descent over one string: parseList and parseItem call each other for nested groups and
// share the position i_. The two strings are held by reference, so they must outlive the parser.
class Parser {
 public:
  Parser(const std::string& text, const std::string& routine) : s_(text), routine_(routine) {}

  std::vector<FormatItem> parseAll() {
    skipBlanks();
    if (!eat('(')) fail();
    std::vector<FormatItem> items = parseList();
    skipBlanks();
    // Text after the closing parenthesis, as in "(I3) A", is an error.
    if (i_ != s_.size()) fail();
    return items;
  }

 private:
  [[noreturn]] void fail() const { throw Error(routine_ + ": Format syntax error: " + s_ + "."); }
  void skipBlanks() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t')) ++i_;
  }
  // The argument must be upper case, because the input character is raised before comparing.
  // Blanks are skipped even when the answer is false, so the position can move without a match.
  bool eat(char c) {
    skipBlanks();
    if (i_ < s_.size() && std::toupper(static_cast<unsigned char>(s_[i_])) == c) {
      ++i_;
      return true;
    }
    return false;
  }
  // Gives -1 when no digit follows, which lets callers tell an absent number from a written 0.
  int number() {
    skipBlanks();
    if (i_ >= s_.size() || !std::isdigit(static_cast<unsigned char>(s_[i_]))) return -1;
    long n = 0;
    while (i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_]))) {
      n = n * 10 + (s_[i_++] - '0');
      // Checked after every digit, so n stays far below overflow and the cast to int loses
      // nothing. 100000 passes and 100001 fails.
      if (n > 100000) fail();
    }
    return static_cast<int>(n);
  }
  std::string quoted(char q) {
    std::string t;
    while (true) {
      if (i_ >= s_.size()) fail();
      const char c = s_[i_++];
      if (c == q) {
        // A doubled quote stands for one quote inside the text: 'it''s' gives it's.
        if (i_ < s_.size() && s_[i_] == q) {
          t += q;
          ++i_;
          continue;
        }
        return t;
      }
      t += c;
    }
  }

  // Items up to the closing parenthesis (eaten).
  std::vector<FormatItem> parseList() {
    std::vector<FormatItem> items;
    while (true) {
      skipBlanks();
      if (i_ >= s_.size()) fail();
      if (eat(')')) return items;
      // Commas are just passed over, so "(I3 A)" and "(I3,,A)" parse the same as "(I3,A)".
      if (eat(',')) continue;
      items.push_back(parseItem());
    }
  }

  FormatItem parseItem() {
    FormatItem it;
    skipBlanks();
    // The index is in range because parseList has skipped blanks and tested for the end before
    // calling.
    const char c = s_[i_];
    if (c == '\'' || c == '"') {
      ++i_;
      it.text = quoted(c);
      return it;
    }
    if (c == '/') { ++i_; it.kind = ItemKind::Slash; return it; }
    if (c == ':') { ++i_; it.kind = ItemKind::Colon; return it; }
    if (c == '$') { ++i_; it.kind = ItemKind::Dollar; return it; }
    const int n = number();
    // An absent count is -1 and passes; a written count of 0 is refused, so repeat is at least 1
    // in every item.
    if (n == 0) fail();
    skipBlanks();
    if (i_ >= s_.size()) fail();
    const char code = static_cast<char>(std::toupper(static_cast<unsigned char>(s_[i_])));
    if (code == '(') {
      ++i_;
      it.kind = ItemKind::Group;
      it.repeat = n < 0 ? 1 : n;
      it.group = parseList();
      return it;
    }
    if (code == '/') { ++i_; it.kind = ItemKind::Slash; it.repeat = n < 0 ? 1 : n; return it; }
    ++i_;
    if (code == 'X') {
      it.kind = ItemKind::Skip;
      // The number before X is a distance and not a repeat: 5X is one item with width 5.
      it.width = n < 0 ? 1 : n;
      return it;
    }
    if (code == 'H' && n > 0) {  // nHtext: Hollerith text
      // The n characters are taken as they stand, blanks, quotes and parentheses included, so the
      // count must fit in what is left of the string. For 3Ha,b the text is "a,b".
      if (i_ + static_cast<std::size_t>(n) > s_.size()) fail();
      it.text = s_.substr(i_, static_cast<std::size_t>(n));
      i_ += static_cast<std::size_t>(n);
      return it;
    }
    if (code == 'T') {
      if (n >= 0) fail();
      // TRn moves right just as nX does, so it becomes the same Skip item.
      it.kind = eat('L') ? ItemKind::TabLeft : (eat('R') ? ItemKind::Skip : ItemKind::Tab);
      it.width = number();
      // Tab needs at least 1 because move subtracts 1 to get an index. An absent number is -1 and
      // fails for all three forms.
      if (it.width < (it.kind == ItemKind::Tab ? 1 : 0)) fail();
      return it;
    }
    if (std::string("AIFDEGZOB").find(code) == std::string::npos) fail();
    it.kind = ItemKind::Data;
    it.code = code;
    it.repeat = n < 0 ? 1 : n;
    if (code == 'A' && eat('-')) {
      it.left = true;
      // The digit must follow the minus sign directly; number would skip blanks or return -1, so
      // this test comes first.
      if (i_ >= s_.size() || !std::isdigit(static_cast<unsigned char>(s_[i_]))) fail();
    }
    it.width = number();
    // F8.2 gives width 8 and digits 2. A point with no digits after it is an error, while F8
    // leaves digits at -1 for the default.
    if (eat('.')) {
      it.digits = number();
      if (it.digits < 0) fail();
    }
    // The optional exponent size: E12.4E3 gives width 12, digits 4 and exponent 3.
    if ((code == 'E' || code == 'G') && eat('E')) {
      it.exponent = number();
      if (it.exponent < 1) fail();
    }
    return it;
  }

  const std::string& s_;
  const std::string& routine_;
  std::size_t i_ = 0;
};

// A C-style format: text and %-specifications, with the escapes \n \t \\ ... of C.
std::vector<FormatItem> parseCFormat(const std::string& body, const std::string& routine) {
  std::vector<FormatItem> items;
  std::string text;
  auto flushText = [&] {
    if (!text.empty()) {
      FormatItem t;
      t.text = text;
      items.push_back(t);
      text.clear();
    }
  };
  for (std::size_t i = 0; i < body.size(); ++i) {
    const char c = body[i];
    // A backslash that ends the body has nothing to escape and falls through to be kept as plain
    // text.
    if (c == '\\' && i + 1 < body.size()) {
      const char e = body[++i];
      switch (e) {
        case 'n': text += '\n'; break;
        case 't': text += '\t'; break;
        case 'r': text += '\r'; break;
        case 'a': text += '\a'; break;
        case 'b': text += '\b'; break;
        case 'f': text += '\f'; break;
        case 'v': text += '\v'; break;
        default: text += e;
      }
      continue;
    }
    if (c != '%') {
      text += c;
      continue;
    }
    if (i + 1 < body.size() && body[i + 1] == '%') {
      text += '%';
      ++i;
      continue;
    }
    // Scans flags, then width and precision, then l or h, leaving j on the conversion letter.
    std::size_t j = i + 1;
    while (j < body.size() && std::string("-+ #0").find(body[j]) != std::string::npos) ++j;
    while (j < body.size() && (std::isdigit(static_cast<unsigned char>(body[j])) || body[j] == '.')) ++j;
    while (j < body.size() && (body[j] == 'l' || body[j] == 'h')) ++j;
    // A `*` is in none of the scanned sets and so ends here as an error. That matters because
    // cField passes snprintf exactly one value after the format.
    if (j >= body.size() || std::string("diuoxXzZbeEfgGsc").find(body[j]) == std::string::npos)
      throw Error(routine + ": Format syntax error: %" + body.substr(i + 1) + ".");
    // Pending text must become an item before the code does, or the two would change places in the
    // output.
    flushText();
    FormatItem d;
    d.kind = ItemKind::Data;
    d.cStyle = true;
    d.code = body[j];
    std::string prefix;
    // The length letters are dropped because cField adds its own "ll" for integers: "%5ld" is kept
    // as prefix "%5" and code d.
    for (std::size_t k = i; k < j; ++k)
      if (body[k] != 'l' && body[k] != 'h') prefix += body[k];
    d.text = prefix;
    items.push_back(d);
    // The loop's ++i then steps past the conversion letter.
    i = j;
  }
  flushText();
  return items;
}

// Walks the format over the data: a sink writes or reads each data code.
class Sink {
 public:
  virtual ~Sink() = default;
  // Tested by walk before each data call, so data may take the next element without checking.
  virtual bool dataLeft() const = 0;
  virtual void data(const FormatItem& code) = 0;
  virtual void text(const std::string& t) = 0;
  virtual void newRecord() = 0;
  virtual void move(ItemKind kind, int n) = 0;
  // Set by walk on reaching `$`; Format::write passes it on as noNewline.
  bool dollar = false;
  bool consumed = false;  // some data code took a datum in this pass
  std::size_t steps = 0;  // items done, bounded: nested repeat counts multiply
  std::string routine;    // names the errors
};

// These limits turn a short format with huge nested counts into an error, where it would otherwise
// take very long or fill memory.
constexpr std::size_t kMaxFormatSteps = 10000000;
constexpr std::size_t kMaxRecord = 1000000;     // characters in one output line
constexpr std::size_t kMaxOutput = 64000000;    // bytes of all the lines of one output

// False when the walk stops (no data for a data code, or `:` with no data).
bool walk(const std::vector<FormatItem>& items, std::size_t from, Sink& sink) {
  // Only the top-level call can start past 0; groups are walked from their first item.
  for (std::size_t k = from; k < items.size(); ++k) {
    const FormatItem& it = items[k];
    if (++sink.steps > kMaxFormatSteps) throw Error(sink.routine + ": Format repeats too often.");
    switch (it.kind) {
      case ItemKind::Data:
        for (int r = 0; r < it.repeat; ++r) {
          // The test comes before each repeat, so text ahead of a code with no datum is still
          // written: "(I3, ' x', I3)" with one value gives the number and then " x".
          if (!sink.dataLeft()) return false;
          sink.data(it);
          sink.consumed = true;
        }
        break;
      case ItemKind::Group:
        for (int r = 0; r < it.repeat; ++r) {
          // Passes over a group are counted too, so nested counts around an empty group still
          // reach the limit.
          if (++sink.steps > kMaxFormatSteps) throw Error(sink.routine + ": Format repeats too often.");
          // The false travels up through all enclosing groups and ends the whole pass.
          if (!walk(it.group, 0, sink)) return false;
        }
        break;
      case ItemKind::Text: sink.text(it.text); break;
      case ItemKind::Slash:
        for (int r = 0; r < it.repeat; ++r) {
          if (++sink.steps > kMaxFormatSteps) throw Error(sink.routine + ": Format repeats too often.");
          sink.newRecord();
        }
        break;
      case ItemKind::Colon:
        if (!sink.dataLeft()) return false;
        break;
      case ItemKind::Dollar: sink.dollar = true; break;
      default: sink.move(it.kind, it.width); break;
    }
  }
  return true;
}

// The first pass runs even without data, so a format of plain text is written once. While data
// remain, each further pass opens a new record and starts at the item with index reversion.
void run(const std::vector<FormatItem>& items, std::size_t reversion, Sink& sink, const std::string& routine) {
  if (!walk(items, 0, sink)) return;
  while (sink.dataLeft()) {
    // A pass that takes no datum would repeat for ever, so it ends in an error.
    if (!sink.consumed) throw Error(routine + ": Format has no data codes for the data.");
    // Cleared for each pass because the part from reversion on may lack data codes although the
    // first pass had some. "(I3, ('x'))" with two values uses one, then repeats only the group,
    // and the next check throws.
    sink.consumed = false;
    sink.newRecord();
    if (!walk(items, reversion, sink)) return;
  }
}

// One element of a value. The pointer is not owning, so the Value must stay where it is until the
// walk ends.
struct Datum {
  const Value* value;
  std::size_t index;
};

bool isDouble(Type t) { return t == Type::Double; }

// The 32 also covers the types that are not integers, which fortranField asks about for the
// default width of B.
int typeBits(Type t) {
  switch (t) {
    case Type::Byte: return 8;
    case Type::Int: case Type::UInt: return 16;
    case Type::Long64: case Type::ULong64: return 64;
    default: return 32;
  }
}

int defaultIntegerWidth(Type t) {
  if (t == Type::Long || t == Type::ULong) return 12;
  if (t == Type::Long64 || t == Type::ULong64) return 22;
  return 7;
}

std::string stars(int w) { return std::string(static_cast<std::size_t>(w), '*'); }

// A width of 0 or less keeps the natural length. Text that is too long is never cut: "1234" in
// width 3 gives "***", and "12" gives " 12".
std::string fit(std::string s, int w) {
  if (w <= 0) return s;
  if (static_cast<int>(s.size()) > w) return stars(w);
  return std::string(static_cast<std::size_t>(w) - s.size(), ' ') + s;
}

std::string digitsIn(std::uint64_t u, int base) {
  if (u == 0) return "0";
  std::string r;
  while (u) {
    // The remainders come lowest digit first, so each goes in front. The digit table limits base
    // to 16.
    r.insert(r.begin(), "0123456789ABCDEF"[u % static_cast<unsigned>(base)]);
    u /= static_cast<unsigned>(base);
  }
  return r;
}

std::int64_t integerOf(const Value& v, std::size_t i) {
  if (v.type == Type::String) return intAt(convert(v.element(i), Type::Long64), 0);
  return intAt(v, i);
}

double realOf(const Value& v, std::size_t i) {
  if (v.type == Type::String) return realAt(convert(v.element(i), Type::Double), 0);
  return realAt(v, i);
}

// The format must take two `*` integers and then a double, in the order of the arguments.
std::string printfText(const char* fmt, int w, int d, double x) {
  char buf[512];
  std::snprintf(buf, sizeof buf, fmt, w, d, x);
  return buf;
}

// E with a given number of exponent digits.
std::string exponentDigits(std::string s, int e) {
  // Rewrites the exponent of printf's text: "1.5E+05" becomes "1.5E+5" for e = 1 and "1.5E+005"
  // for e = 3. An exponent that needs more than e digits, such as "1.5E+12" with e = 1, gives an
  // empty string, which fortranField turns into stars.
  const std::size_t at = s.find_last_of("Ee");
  if (e < 0 || at == std::string::npos || at + 2 > s.size()) return s;
  std::string digits = s.substr(at + 2);
  while (static_cast<int>(digits.size()) > e && digits[0] == '0') digits.erase(0, 1);
  if (static_cast<int>(digits.size()) > e) return "";
  digits.insert(0, static_cast<std::size_t>(e) - digits.size(), '0');
  return s.substr(0, at + 2) + digits;
}

std::string trimLeft(std::string s) {
  // For a string of blanks the search gives npos, and min turns that into the full length, so all
  // of it goes.
  s.erase(0, std::min(s.find_first_not_of(' '), s.size()));
  return s;
}

std::string fortranField(const FormatItem& f, const Value& v, std::size_t i) {
  const Type t = v.type;
  switch (f.code) {
    case 'A': {
      std::string s = t == Type::String ? v.strings[i] : formatScalar(v, i, false);
      if (f.width < 0) return s;
      // Unlike numbers, text that is too long is cut and not starred: A3 on "abcdef" gives "abc".
      if (static_cast<int>(s.size()) >= f.width) return s.substr(0, static_cast<std::size_t>(f.width));
      const std::string pad(static_cast<std::size_t>(f.width) - s.size(), ' ');
      return f.left ? s + pad : pad + s;
    }
    case 'I': case 'Z': case 'O': case 'B': {
      const int w = f.width >= 0 ? f.width : (f.code == 'B' ? typeBits(t) : defaultIntegerWidth(t));
      const std::int64_t n = integerOf(v, i);
      std::string s;
      const bool negative = n < 0 && t != Type::ULong64;  // ULONG64 keeps its bits in a signed slot
      if (f.code == 'I') {
        // Subtracting in unsigned arithmetic gives the magnitude of the lowest 64-bit integer too,
        // where plain negation would overflow.
        s = digitsIn(negative ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n), 10);
      } else {
        const int bits = isIntegerType(t) ? typeBits(t) : 32;
        std::uint64_t u = static_cast<std::uint64_t>(n);
        // Drops the sign extension above the type's own size, so an Int of -1 prints as FFFF with
        // Z. The test on 64 is needed because shifting a 64-bit value by 64 is undefined.
        if (bits < 64) u &= (std::uint64_t{1} << bits) - 1;
        s = digitsIn(u, f.code == 'Z' ? 16 : (f.code == 'O' ? 8 : 2));
      }
      // Zeros go in before the sign does, so I5.3 makes " -007" from -7.
      if (f.digits >= 0 && static_cast<int>(s.size()) < f.digits)
        s.insert(0, static_cast<std::size_t>(f.digits) - s.size(), '0');
      // A digit count of 0 shows zero as an all-blank field.
      if (f.digits == 0 && n == 0) s.clear();
      if (f.code == 'I' && negative) s.insert(0, "-");
      return fit(s, w);
    }
    default: {
      const double x = realOf(v, i);
      const bool dbl = isDouble(t);
      const int w = f.width >= 0 ? f.width : (dbl ? 25 : 15);
      const int d = f.digits >= 0 ? f.digits : (dbl ? 16 : 7);
      std::string s;
      // Width 0 is given to printf on purpose: fit applies the real width afterwards, so an
      // overflow becomes stars and not a wider field. F6.2 gives "  3.14" for 3.14159 and "******"
      // for 12345.678.
      if (f.code == 'F' || f.code == 'D') s = printfText("%*.*f", 0, d, x);
      else if (f.code == 'E') s = exponentDigits(printfText("%*.*E", 0, d, x), f.exponent);
      else s = trimLeft(printfText("%#*.*G", 0, d == 0 ? 1 : d, x));
      if (s.empty()) return stars(w);
      return fit(s, w);
    }
  }
}

// Completes the stored prefix with a conversion that matches the C type passed, whatever the
// value's own type. Width and precision are thus left to snprintf, and a value that is too wide
// extends the field instead of becoming stars.
std::string cField(const FormatItem& f, const Value& v, std::size_t i) {
  std::string prefix = f.text;
  char buf[1024];
  switch (f.code) {
    case 'd': case 'i':
      if (v.type == Type::ULong64)
        std::snprintf(buf, sizeof buf, (prefix + "llu").c_str(), static_cast<unsigned long long>(integerOf(v, i)));
      else
        std::snprintf(buf, sizeof buf, (prefix + "lld").c_str(), static_cast<long long>(integerOf(v, i)));
      return buf;
    case 'u': case 'o': case 'x': case 'X': case 'z': case 'Z': {
      const int bits = isIntegerType(v.type) ? typeBits(v.type) : 32;
      std::uint64_t u = static_cast<std::uint64_t>(integerOf(v, i));
      // Same masking as in fortranField: an Int of -1 with %x gives ffff.
      if (bits < 64) u &= (std::uint64_t{1} << bits) - 1;
      // Both z and Z mean hexadecimal here and are mapped to the letters printf knows.
      const char conv = f.code == 'z' ? 'x' : (f.code == 'Z' ? 'X' : f.code);
      std::snprintf(buf, sizeof buf, (prefix + "ll" + conv).c_str(), static_cast<unsigned long long>(u));
      return buf;
    }
    case 'b': {
      const int bits = isIntegerType(v.type) ? typeBits(v.type) : 32;
      std::uint64_t u = static_cast<std::uint64_t>(integerOf(v, i));
      if (bits < 64) u &= (std::uint64_t{1} << bits) - 1;
      // The binary digits are printed as a string, so the width in the prefix still applies.
      std::snprintf(buf, sizeof buf, (prefix + "s").c_str(), digitsIn(u, 2).c_str());
      return buf;
    }
    case 'c':
      // Keeps the low eight bits, so 321 prints as the character 65, "A".
      std::snprintf(buf, sizeof buf, (prefix + "c").c_str(), static_cast<int>(integerOf(v, i) & 0xff));
      return buf;
    case 's': {
      const std::string s = v.type == Type::String ? v.strings[i] : trimLeft(formatScalar(v, i, false));
      std::snprintf(buf, sizeof buf, (prefix + "s").c_str(), s.c_str());
      return buf;
    }
    default:
      std::snprintf(buf, sizeof buf, (prefix + f.code).c_str(), realOf(v, i));
      return buf;
  }
}

class Writer : public Sink {
 public:
  // Starts with one empty record: put and move use records.back(), and a format that writes
  // nothing still yields one line.
  explicit Writer(std::vector<Datum> data) : data_(std::move(data)) { records.emplace_back(); }
  bool dataLeft() const override { return next_ < data_.size(); }
  void data(const FormatItem& code) override {
    const Datum& d = data_[next_++];
    put(code.cStyle ? cField(code, *d.value, d.index) : fortranField(code, *d.value, d.index));
  }
  void text(const std::string& t) override { put(t); }
  void newRecord() override {
    records.emplace_back();
    column_ = 0;
    // Charges the record itself, so a long run of empty lines also counts towards kMaxOutput.
    spend(sizeof(std::string));
  }
  void move(ItemKind kind, int n) override {
    // T counts from 1 and column_ from 0, so T5 sets 4. TL stops at column 0 and does not wrap
    // below it.
    if (kind == ItemKind::Tab) column_ = static_cast<std::size_t>(n - 1);
    else if (kind == ItemKind::TabLeft) column_ -= std::min(column_, static_cast<std::size_t>(n));
    else column_ += static_cast<std::size_t>(n);
    if (column_ > kMaxRecord) throw Error(routine + ": Format record is too long.");
    // Only Skip pads at once, so blanks from a final 3X stay in the line; T past the end pads only
    // when put writes there.
    if (kind == ItemKind::Skip && column_ > records.back().size()) records.back().resize(column_, ' ');
  }
  std::vector<std::string> records;

 private:
  // Text goes at the column (T, TL and X move it), over what is there.
  void put(const std::string& s) {
    std::string& r = records.back();
    // The padding must come first, since replace throws when its position lies beyond the end of
    // the string.
    if (r.size() < column_) r.resize(column_, ' ');
    // Overwrites what is there and extends the record with the rest: "XY" at column 2 of "abcdef"
    // gives "abXYef".
    r.replace(column_, std::min(s.size(), r.size() - column_), s);
    column_ += s.size();
    spend(s.size());
    if (column_ > kMaxRecord) throw Error(routine + ": Format record is too long.");
  }
  void spend(std::size_t bytes) {
    bytes_ += bytes;
    if (bytes_ > kMaxOutput) throw Error(routine + ": Format output is too large.");
  }
  std::vector<Datum> data_;
  std::size_t next_ = 0;
  std::size_t column_ = 0;
  std::size_t bytes_ = 0;
};

// One element of a target variable set from the text of a field.
void store(Value& v, std::size_t i, std::string field, const std::string& routine) {
  // Strings take the field untouched, with its blanks. The trimming and the change of letters
  // below are for numbers only.
  if (v.type == Type::String) {
    v.strings[i] = field;
    return;
  }
  const std::size_t a = field.find_first_not_of(" \t");
  // A blank field counts as zero, which is also what a fixed-width field beyond the end of a short
  // line gives.
  if (a == std::string::npos) field = "0";
  else field = field.substr(a, field.find_last_not_of(" \t") - a + 1);
  // strtod does not know D as an exponent letter, so 1.5D3 is read as 1.5E3.
  for (char& ch : field)
    if (ch == 'd' || ch == 'D') ch = 'E';
  char* end = nullptr;
  errno = 0;
  if (isRealType(v.type)) {
    const double x = std::strtod(field.c_str(), &end);
    // Anything left after the number, as in "12abc", makes the field an error.
    if (*end) throw Error(routine + ": Input conversion error.");
    v.reals[i] = v.type == Type::Float ? roundToFloat(x) : x;
  } else if (isIntegerType(v.type)) {
    long long n = std::strtoll(field.c_str(), &end, 10);
    if (*end) {  // "2.5" read into an integer: IDL converts the number
      const double x = std::strtod(field.c_str(), &end);
      if (*end) throw Error(routine + ": Input conversion error.");
      n = saturatingInt64(x);
    }
    v.ints[i] = wrapInteger(v.type, n);
  } else {
    throw Error(routine + ": Expression must be a scalar or array of a numeric or string type.");
  }
}

struct Target {
  Value* value;
  std::size_t index;
};

// Lists every element of every target in order. An undefined variable is turned into a Float
// scalar in place, so the caller's value changes even if reading fails later.
std::vector<Target> flattenTargets(std::vector<Value*>& targets) {
  std::vector<Target> r;
  for (Value* v : targets) {
    if (!v->defined()) *v = Value::real(Type::Float, 0.0);  // IDL reads an undefined variable as FLOAT
    for (std::size_t i = 0; i < v->size(); ++i) r.push_back({v, i});
  }
  return r;
}

// The input counterpart of Writer. It keeps nextLine and routine by reference, so both must
// outlive it; Format::read uses it as a local for this reason.
class Reader : public Sink {
 public:
  Reader(std::vector<Target> targets, const std::function<std::optional<std::string>()>& nextLine,
         const std::string& endMessage, const std::string& routine)
      : targets_(std::move(targets)), nextLine_(nextLine), end_(endMessage), routine_(routine) {
    // Fetches the first line at once, so a read takes one line, or fails at the end of input, even
    // when there are no targets.
    newRecord();
  }
  bool dataLeft() const override { return next_ < targets_.size(); }
  void data(const FormatItem& code) override {
    const Target& t = targets_[next_++];
    std::string field;
    if (code.width > 0) {
      // A short line gives a shorter or empty field, yet the column moves by the full width, so
      // later fields keep their places.
      field = column_ < line_.size() ? line_.substr(column_, static_cast<std::size_t>(code.width)) : "";
      column_ += static_cast<std::size_t>(code.width);
    } else if (code.code == 'A' || code.code == 's') {
      field = column_ < line_.size() ? line_.substr(column_) : "";
      column_ = line_.size();
    } else {
      while (column_ < line_.size() && (line_[column_] == ' ' || line_[column_] == '\t' || line_[column_] == ','))
        ++column_;
      const std::size_t start = column_;
      while (column_ < line_.size() && line_[column_] != ' ' && line_[column_] != '\t' && line_[column_] != ',')
        ++column_;
      field = line_.substr(std::min(start, line_.size()), column_ - std::min(start, line_.size()));
    }
    if (code.code == 'Z' || code.code == 'O' || code.code == 'B' || code.code == 'x' || code.code == 'o') {
      const int base = (code.code == 'Z' || code.code == 'x') ? 16 : (code.code == 'B' ? 2 : 8);
      char* end = nullptr;
      const std::string trimmed = trimLeft(field);
      const long long n = static_cast<long long>(std::strtoull(trimmed.c_str(), &end, base));
      if (end && *end && *end != ' ') throw Error(routine_ + ": Input conversion error.");
      // store parses decimal and turns D into E, which would spoil hexadecimal digits. So FD is
      // passed on as "253".
      field = std::to_string(n);
    }
    store(*t.value, t.index, field, routine_);
  }
  // Literal text in the format only skips that many columns; the input there is not compared with
  // it.
  void text(const std::string& t) override { column_ += t.size(); }
  void newRecord() override {
    std::optional<std::string> l = nextLine_();
    if (!l) throw Error(end_);
    line_ = *l;
    column_ = 0;
  }
  void move(ItemKind kind, int n) override {
    if (kind == ItemKind::Tab) column_ = static_cast<std::size_t>(n - 1);
    else if (kind == ItemKind::TabLeft) column_ -= std::min(column_, static_cast<std::size_t>(n));
    else column_ += static_cast<std::size_t>(n);
  }

 private:
  std::vector<Target> targets_;
  const std::function<std::optional<std::string>()>& nextLine_;
  std::string end_;
  const std::string& routine_;
  std::size_t next_ = 0;
  std::string line_;
  std::size_t column_ = 0;
};

}  // namespace

Format::Format(const std::string& text, const std::string& routine) : routine_(routine) {
  // For a blank string both searches give npos; t is then empty, and Parser reports the syntax
  // error.
  std::size_t a = text.find_first_not_of(" \t");
  std::size_t b = text.find_last_not_of(" \t");
  const std::string t = a == std::string::npos ? "" : text.substr(a, b - a + 1);
  // (%"...") or (%'...'): C-style
  std::size_t p = 1;
  while (p < t.size() && t[p] == ' ') ++p;
  if (t.size() >= 2 && t[0] == '(' && p < t.size() && t[p] == '%') {
    std::size_t q = p + 1;
    while (q < t.size() && t[q] == ' ') ++q;
    // Steps back from the final parenthesis over blanks, so that close - 1 is the closing quote.
    // In (%"x=%d") q is 2 and close is 8, and the body is the 4 characters from index 3.
    std::size_t close = t.size() - 1;
    while (close > q && t[close - 1] == ' ') --close;
    if (t.back() != ')' || q >= close || (t[q] != '"' && t[q] != '\'') || t[close - 1] != t[q] || close - 1 == q)
      throw Error(routine + ": Format syntax error: " + text + ".");
    items_ = parseCFormat(t.substr(q + 1, close - q - 2), routine);
    // reversion_ stays 0, so a C-style format starts again from its beginning when data remain.
    return;
  }
  items_ = Parser(t, routine).parseAll();
  // The last top-level group wins: "(I3, 2(F8.2, 1X), A)" has it at index 1, so later passes
  // repeat the group and A but not I3. Without a group the whole format repeats.
  for (std::size_t k = 0; k < items_.size(); ++k)
    if (items_[k].kind == ItemKind::Group) reversion_ = k;
}

// Defined here because the header only declares FormatItem, and destroying or moving the vector
// needs the complete type.
Format::~Format() = default;
Format::Format(Format&&) noexcept = default;

std::vector<std::string> Format::write(const std::vector<Value>& items, bool& noNewline) const {
  std::vector<Datum> data;
  std::vector<Value> parts;  // a complex number is two data, its real and imaginary parts
  // The reserve is required: data keeps pointers into parts, and growth would move the elements.
  // At most one part is added per item, so the capacity suffices.
  parts.reserve(items.size());
  for (const Value& item : items) {
    if (item.type == Type::Struct || isHeapType(item.type))
      throw Error(routine_ + ": Structures, pointers and objects cannot be formatted.");
    const Value* v = &item;
    if (isComplexType(item.type)) {
      Value& p = parts.emplace_back(Value::zeros(item.type == Type::Complex ? Type::Float : Type::Double, 0, true));
      // Interleaves the pairs, so the elements (1,2) and (3,4) become the four data 1, 2, 3, 4.
      for (std::size_t i = 0; i < item.size(); ++i) p.reals.push_back(item.reals[i]), p.reals.push_back(item.imags[i]);
      v = &p;
    }
    for (std::size_t i = 0; i < v->size(); ++i) data.push_back({v, i});
  }
  Writer w(std::move(data));
  // Must be set before run, since walk and Writer name this routine in their errors.
  w.routine = routine_;
  run(items_, reversion_, w, routine_);
  noNewline = w.dollar;
  return w.records;
}

void Format::read(std::vector<Value*>& targets, const std::function<std::optional<std::string>()>& nextLine,
                  const std::string& endMessage) const {
  Reader r(flattenTargets(targets), nextLine, endMessage, routine_);
  r.routine = routine_;
  run(items_, reversion_, r, routine_);
}

// Keeps one line and a column across the targets, so several numbers can share a line. Whatever is
// left of the last line is dropped on return.
void readFree(std::vector<Value*>& targets, const std::function<std::optional<std::string>()>& nextLine,
              const std::string& endMessage, const std::string& routine) {
  std::string line;
  std::size_t column = 0;
  bool fresh = true;  // no line read yet by this statement
  auto newLine = [&] {
    std::optional<std::string> l = nextLine();
    if (!l) throw Error(endMessage);
    line = *l;
    column = 0;
    fresh = false;
  };
  for (const Target& t : flattenTargets(targets)) {
    if (t.value->type == Type::String) {
      if (fresh || column >= line.size()) newLine();
      // Starts right at the column where the previous number ended, so the separator after that
      // number becomes part of the string.
      t.value->strings[t.index] = line.substr(column);
      column = line.size() + 1;
      continue;
    }
    std::string token;
    // Goes on to further lines until a token turns up, so blank lines and lines of separators are
    // passed over.
    while (token.empty()) {
      if (fresh || column >= line.size()) newLine();
      while (column < line.size() && (line[column] == ' ' || line[column] == '\t' || line[column] == ',')) ++column;
      const std::size_t start = column;
      while (column < line.size() && line[column] != ' ' && line[column] != '\t' && line[column] != ',') ++column;
      token = line.substr(std::min(start, line.size()), column - std::min(start, line.size()));
      if (token.empty()) column = line.size();
    }
    store(*t.value, t.index, token, routine);
  }
}

}  // namespace console
