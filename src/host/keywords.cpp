// Keyword processing: the call's keywords are matched against the routine's keyword table and
// written into its result buffer at the table's byte offsets. Every check runs before the first
// value is written; the buffer is never written outside the fields the table names.
#include <algorithm>
#include <cstring>
#include <optional>

#include "call_frames.h"
#include "dispatcher.h"
#include "host_memory.h"
#include "messages.h"
#include "names.h"
#include "operation_entry.h"
#include "host_strings.h"
#include "value_format.h"
#include "variables.h"

namespace host::detail {
namespace {

// readTable stops before reading the row at this index, so a table holds at most 255 keywords plus
// its terminating row.
constexpr int kMaxRows = 256;
// A name of exactly this length still passes; boundedLength reports a longer one as unterminated.
constexpr std::size_t kMaxKeywordName = 128;
// The largest buffer extent the host accepts when it cannot know the buffer's size.
constexpr std::int64_t kMaxBuffer = std::int64_t{1} << 20;

// Width of a keyword value in the result buffer by type code; 0 for an unsupported code.
std::size_t valueWidth(std::uint8_t type) {
  switch (type) {
    // Type 0 stores the pointer to the variable itself instead of a converted value, see stage().
    case 0: return sizeof(idl::Variable*);
    case idl::TYP_BYTE: return 1;
    case idl::TYP_INT: return 2;
    case idl::TYP_LONG: return 4;
    case idl::TYP_FLOAT: return 4;
    case idl::TYP_DOUBLE: return 8;
    case idl::TYP_STRING: return sizeof(idl::String);
    case idl::TYP_UINT: return 2;
    case idl::TYP_ULONG: return 4;
    default: return 0;
  }
}

// A table row that passed readTable's checks. entry points into the module's own table, so the
// table has to stay in place for the whole call. active tells whether the row shares a bit with
// the caller's mask.
struct Row {
  const idl::KeywordTableEntry* entry;
  std::string name;
  std::size_t width;
  bool active;
};

// What one given keyword puts into its row.
struct Staged {
  // Index into the rows readTable returned, which keep the table's order.
  std::size_t row;
  std::vector<std::uint8_t> bytes;    // the value, or
  std::optional<std::string> text;    // a converted text the host allocates
};

// misuse() already throws under MSG_LONGJMP but is not declared [[noreturn]]; the unwind() after
// it lets this function promise that.
[[noreturn]] void tableError(const std::string& what) {
  misuse(idl::MSG_LONGJMP, "ProcessKeywords", what);
  unwind(what);
}

// Checks rows up to the one with a null keyword. Rows outside the mask are checked as well,
// because ProcessKeywords clears the specified flag of every row, active or not. limit is the
// first offset beyond the usable buffer.
std::vector<Row> readTable(const idl::KeywordTableEntry* table, int mask, std::int64_t limit) {
  std::vector<Row> rows;
  struct Field {
    std::int64_t begin, end;
  };
  // Seeding the list with this range makes the overlap test below protect the flag: a field at
  // offset 2 is refused, one at 4 is the first that fits.
  std::vector<Field> fields{{0, 4}};  // the free flag
  for (int i = 0;; ++i) {
    if (i == kMaxRows)
      tableError("the keyword table has no terminating row within " + std::to_string(kMaxRows) + " rows");
    const idl::KeywordTableEntry& e = table[i];
    if (!e.keyword) break;
    const std::size_t len = boundedLength(e.keyword, kMaxKeywordName);
    if (len == 0 || len == std::string::npos)
      tableError("keyword row " + std::to_string(i) + " has an empty or unterminated name");
    Row row{&e, upper(std::string_view(e.keyword, len)), valueWidth(e.type), (e.mask & mask) != 0};
    if (row.width == 0)
      tableError("keyword " + row.name + " has the unsupported type code " + std::to_string(e.type));
    for (const Row& other : rows)
      if (other.name == row.name) tableError("keyword " + row.name + " appears twice in the table");
    // The sum is done in 64 bits so that a large offset cannot wrap round and pass the limit test.
    // With a limit of 24, a DOUBLE at 16 ends at 24 and fits; at 20 it would end at 28 and is
    // refused.
    const Field value{e.value, std::int64_t{e.value} + static_cast<std::int64_t>(row.width)};
    const Field specified{e.specified, std::int64_t{e.specified} + 4};
    for (const Field& f : {value, specified})
      if (f.begin < 0 || f.end > limit)
        tableError("keyword " + row.name + " has an offset outside the result buffer");
    fields.push_back(value);
    fields.push_back(specified);
    rows.push_back(std::move(row));
  }
  // Once sorted by start, comparing neighbours is enough to find an overlap. A LONG at 8 covers 8
  // to 12, so a field starting at 10 is refused and one at 12 is accepted.
  std::sort(fields.begin(), fields.end(), [](const Field& a, const Field& b) { return a.begin < b.begin; });
  for (std::size_t i = 1; i < fields.size(); ++i)
    if (fields[i].begin < fields[i - 1].end) tableError("the keyword table's fields overlap");
  return rows;
}

// The row a given keyword names: exact name first, else a unique abbreviation.
std::size_t matchRow(const std::vector<Row>& rows, const std::string& given, const std::string& routine) {
  std::size_t found = rows.size();
  int matches = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Rows outside the mask can neither be given nor make an abbreviation ambiguous.
    if (!rows[i].active) continue;
    // An exact name wins even after earlier prefix matches: with rows XRANGE and X, the keyword X
    // picks the second. With XRANGE and XSTYLE, XR is unique but X is ambiguous.
    if (rows[i].name == given) return i;
    if (startsWithNoCase(rows[i].name, given)) {
      found = i;
      ++matches;
    }
  }
  // Both reports unwind under MSG_LONGJMP, so the return is reached with exactly one match and
  // found is then a valid index.
  if (matches == 0) report(idl::MSG_LONGJMP, HostMessage::KeywordNotAllowed, {given, routine});
  if (matches > 1) report(idl::MSG_LONGJMP, HostMessage::AmbiguousKeyword, {given});
  return found;
}

// Keeps the value as raw bytes, so the write phase can copy it to whatever offset the table names
// without regard to alignment. T has to be trivially copyable.
template <class T>
std::vector<std::uint8_t> bytesOf(T value) {
  std::vector<std::uint8_t> out(sizeof value);
  std::memcpy(out.data(), &value, sizeof value);
  return out;
}

// Refuses what no scalar row can take: arrays, structures, objects, undefined values.
void requireScalar(const idl::Variable* v) {
  const std::string text = variableText(v);
  if (v->flags & idl::V_NOT_SCALAR) report(idl::MSG_LONGJMP, HostMessage::ScalarRequired, {text});
  if (v->type == idl::TYP_UNDEF) report(idl::MSG_LONGJMP, HostMessage::UndefinedVariable, {text});
  if (v->type == idl::TYP_STRUCT) report(idl::MSG_LONGJMP, HostMessage::StructNotAllowed, {text});
  if (v->type == idl::TYP_OBJREF) report(idl::MSG_LONGJMP, HostMessage::ObjectRefNotAllowed, {text});
}

// Converts one keyword's value without touching the result buffer. An error here unwinds while the
// buffer has received nothing but its free flag of 0.
Staged stage(std::size_t index, const Row& row, idl::Variable* v) {
  const idl::KeywordTableEntry& e = *row.entry;
  if (!v || !knownType(v->type))
    tableError("keyword " + row.name + " was given a variable of unknown type");
  Staged s{index, {}, std::nullopt};
  if (e.type == 0) {
    // 0x2000 alone: the routine writes the variable, so it must be one the caller can see.
    if ((e.flags & idl::KW_VIN) == idl::KW_OUT && (v->flags & idl::V_TEMP))
      report(idl::MSG_LONGJMP, HostMessage::NamedVariableRequired, {describe(v)});
    // The address is stored, not a copy, so the routine works on the caller's own variable.
    s.bytes = bytesOf(v);
    return s;
  }
  requireScalar(v);
  // Text made from a non-string value stays in a std::string for now. Host memory for it is
  // allocated in the write phase, so an error in a later keyword leaves nothing to release.
  if (e.type == idl::TYP_STRING) {
    if (v->type == idl::TYP_STRING)
      s.bytes = bytesOf(v->value.str);  // the caller's text, lent for the call
    else
      s.text = formatScalar(v);
    return s;
  }
  const double number = toDouble(v, idl::MSG_LONGJMP);
  const std::int64_t whole = toInteger(number);
  switch (e.type) {
    // The integer rows narrow by cast, without a range check: a whole of 300 is stored in a BYTE
    // row as 44.
    case idl::TYP_BYTE: s.bytes = bytesOf(static_cast<std::uint8_t>(whole)); break;
    case idl::TYP_INT: s.bytes = bytesOf(static_cast<std::int16_t>(whole)); break;
    case idl::TYP_LONG: s.bytes = bytesOf(static_cast<std::int32_t>(whole)); break;
    case idl::TYP_UINT: s.bytes = bytesOf(static_cast<std::uint16_t>(whole)); break;
    case idl::TYP_ULONG: s.bytes = bytesOf(static_cast<std::uint32_t>(whole)); break;
    case idl::TYP_FLOAT: s.bytes = bytesOf(static_cast<float>(number)); break;
    case idl::TYP_DOUBLE: s.bytes = bytesOf(number); break;
    default: break;
  }
  return s;
}

}  // namespace
}  // namespace host::detail

namespace idl {

using namespace host::detail;

// Works in two phases: check the buffer, table and lists and stage each keyword, then write the
// fields. Keywords reach the routine through buffer, plain arguments through plainArgs, and the
// result is the count of the latter.
int ProcessKeywords(int argc, Variable* argv[], KeywordList* argk, const KeywordTableEntry* table,
                    Variable** plainArgs, int mask, void* buffer) {
  if (refused(host::Operation::ProcessKeywords, [&] {
        std::vector<std::string> args{argText(argc)};
        // This description is built ahead of the checks further down, so the list has to prove
        // live before its entries are read.
        for (std::size_t i = 0; argk && keywordListLive(argk) && i < argk->entries.size(); ++i)
          args.push_back(argk->entries[i].name + "=" + argVariable(argk->entries[i].variable));
        args.push_back(argText(mask));
        return args;
      }))
    return refusalValue<int>(host::Operation::ProcessKeywords);
  if (!buffer) tableError("the result buffer is null");
  std::size_t room = 0;
  // For a buffer in a host block the room found here becomes the limit for offsets; for any other
  // buffer kMaxBuffer stands in.
  const bool sized = hostBlockRoom(buffer, room);
  if (sized && room < 4) tableError("the result buffer is smaller than its free flag");
  auto* base = static_cast<std::uint8_t*>(buffer);
  const std::int32_t noFree = 0;
  std::memcpy(base, &noFree, 4);  // first, so that a failed call asks for no FreeKeywords
  if (!table) tableError("the keyword table is null");
  if (argk && !keywordListLive(argk)) tableError("the keyword list is not one of this call");
  if (argc < 0 || (argc > 0 && !argv)) tableError("the argument list is unusable");

  const std::vector<Row> rows = readTable(table, mask, sized ? static_cast<std::int64_t>(room) : kMaxBuffer);
  const std::string routine = currentFrame().routine;
  std::vector<Staged> staged;
  std::vector<bool> given(rows.size(), false);
  if (argk)
    for (const host::Keyword& k : argk->entries) {
      const std::string name = upper(k.name);
      const std::size_t i = matchRow(rows, name, routine);
      // given is indexed by row, not by spelling, so an abbreviation and the full name of one
      // keyword count as duplicates.
      if (given[i]) report(MSG_LONGJMP, HostMessage::DuplicateKeyword, {rows[i].name, routine});
      given[i] = true;
      staged.push_back(stage(i, rows[i], k.variable));
    }

  // Nothing below can fail: write zeroed values, every specified flag, then the given values.
  for (const Row& row : rows) {
    const KeywordTableEntry& e = *row.entry;
    // Without KW_ZERO the value field of a keyword that was not given keeps what the buffer held
    // before, and only the specified flag tells the routine to ignore it.
    if (e.flags & KW_ZERO) std::memset(base + e.value, 0, row.width);
    std::memset(base + e.specified, 0, 4);
  }
  std::vector<char*> allocated;
  for (Staged& s : staged) {
    const KeywordTableEntry& e = *rows[s.row].entry;
    if (s.text) {
      // An empty text keeps this null descriptor and adds nothing to the list to be freed.
      String str{0, 0, nullptr};
      if (!s.text->empty()) {
        str.s = allocateText(*s.text);
        str.slen = static_cast<std::int32_t>(s.text->size());
        str.stype = STRING_DYNAMIC;
        allocated.push_back(str.s);
      }
      std::memcpy(base + e.value, &str, sizeof str);
    } else {
      std::memcpy(base + e.value, s.bytes.data(), s.bytes.size());
    }
    const std::int32_t yes = 1;
    std::memcpy(base + e.specified, &yes, 4);
  }
  if (!allocated.empty()) {
    // One call adds at most one group, and the free flag becomes 1 exactly when it does.
    // FreeKeywords relies on that pairing, since it removes one group per call.
    currentFrame().keywordGroups.push_back(std::move(allocated));
    const std::int32_t mustFree = 1;
    std::memcpy(base, &mustFree, 4);
  }
  // Copied last, so plainArgs stays untouched when a check unwinds.
  if (plainArgs)
    for (int i = 0; i < argc; ++i) plainArgs[i] = argv[i];
  return argc;
}

// Releases the newest group of the current frame, so repeated ProcessKeywords calls in one routine
// are undone in reverse order. Strings lent from the caller's variables are in no group and are
// left alone. Without a group the call does nothing.
void FreeKeywords() {
  if (refused(host::Operation::FreeKeywords, [] { return std::vector<std::string>{}; })) return;
  auto& groups = currentFrame().keywordGroups;
  if (groups.empty()) return;
  for (char* text : groups.back()) releaseText(text);
  groups.pop_back();
}

}  // namespace idl
