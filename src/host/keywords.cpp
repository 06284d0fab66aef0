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
    case 0: return sizeof(IDL_VARIABLE*);
    case IDL_TYP_BYTE: return 1;
    case IDL_TYP_INT: return 2;
    case IDL_TYP_LONG: return 4;
    case IDL_TYP_FLOAT: return 4;
    case IDL_TYP_DOUBLE: return 8;
    case IDL_TYP_STRING: return sizeof(IDL_STRING);
    case IDL_TYP_UINT: return 2;
    case IDL_TYP_ULONG: return 4;
    default: return 0;
  }
}

// The byte offset a row's pointer-width field holds.
std::int64_t offsetOf(const void* field) { return static_cast<std::int64_t>(IdlKwOffset(field)); }

struct Row {
  const IDL_KW_PAR* entry;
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

[[noreturn]] void tableError(const std::string& what) {
  misuse(IDL_MSG_LONGJMP, "IDL_KWProcessByOffset", what);
  unwind(what);
}

std::vector<Row> readTable(const IDL_KW_PAR* table, int mask, std::int64_t limit) {
  std::vector<Row> rows;
  struct Field {
    std::int64_t begin, end;
  };
  std::vector<Field> fields{{0, 4}};  // the free flag
  for (int i = 0;; ++i) {
    if (i == kMaxRows)
      tableError("the keyword table has no terminating row within " + std::to_string(kMaxRows) + " rows");
    const IDL_KW_PAR& e = table[i];
    if (!e.keyword) break;
    const std::size_t len = boundedLength(e.keyword, kMaxKeywordName);
    if (len == 0 || len == std::string::npos)
      tableError("keyword row " + std::to_string(i) + " has an empty or unterminated name");
    Row row{&e, upper(std::string_view(e.keyword, len)), valueWidth(e.type), (e.mask & mask) != 0};
    if (row.width == 0)
      tableError("keyword " + row.name + " has the unsupported type code " + std::to_string(e.type));
    for (const Row& other : rows)
      if (other.name == row.name) tableError("keyword " + row.name + " appears twice in the table");
    const Field value{offsetOf(e.value), offsetOf(e.value) + static_cast<std::int64_t>(row.width)};
    const Field specified{offsetOf(e.specified), offsetOf(e.specified) + 4};
    for (const Field& f : {value, specified})
      if (f.begin < 0 || f.end > limit)
        tableError("keyword " + row.name + " has an offset outside the result buffer");
    fields.push_back(value);
    fields.push_back(specified);
    rows.push_back(std::move(row));
  }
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
    if (!rows[i].active) continue;
    if (rows[i].name == given) return i;
    if (startsWithNoCase(rows[i].name, given)) {
      found = i;
      ++matches;
    }
  }
  if (matches == 0) report(IDL_MSG_LONGJMP, HostMessage::KeywordNotAllowed, {given, routine});
  if (matches > 1) report(IDL_MSG_LONGJMP, HostMessage::AmbiguousKeyword, {given});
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
void requireScalar(const IDL_VARIABLE* v) {
  const std::string text = variableText(v);
  if (v->flags & IDL_V_NOT_SCALAR) report(IDL_MSG_LONGJMP, HostMessage::ScalarRequired, {text});
  if (v->type == IDL_TYP_UNDEF) report(IDL_MSG_LONGJMP, HostMessage::UndefinedVariable, {text});
  if (v->type == IDL_TYP_STRUCT) report(IDL_MSG_LONGJMP, HostMessage::StructNotAllowed, {text});
  if (v->type == IDL_TYP_OBJREF) report(IDL_MSG_LONGJMP, HostMessage::ObjectRefNotAllowed, {text});
}

Staged stage(std::size_t index, const Row& row, IDL_VARIABLE* v) {
  const IDL_KW_PAR& e = *row.entry;
  if (!v || !knownType(v->type))
    tableError("keyword " + row.name + " was given a variable of unknown type");
  Staged s{index, {}, std::nullopt};
  if (e.type == 0) {
    // 0x2000 alone: the routine writes the variable, so it must be one the caller can see.
    if ((e.flags & IDL_KW_VIN) == IDL_KW_OUT && (v->flags & IDL_V_TEMP))
      report(IDL_MSG_LONGJMP, HostMessage::NamedVariableRequired, {describe(v)});
    s.bytes = bytesOf(v);
    return s;
  }
  requireScalar(v);
  if (e.type == IDL_TYP_STRING) {
    if (v->type == IDL_TYP_STRING)
      s.bytes = bytesOf(v->value.str);  // the caller's text, lent for the call
    else
      s.text = formatScalar(v);
    return s;
  }
  const double number = toDouble(v, IDL_MSG_LONGJMP);
  const std::int64_t whole = toInteger(number);
  switch (e.type) {
    case IDL_TYP_BYTE: s.bytes = bytesOf(static_cast<std::uint8_t>(whole)); break;
    case IDL_TYP_INT: s.bytes = bytesOf(static_cast<std::int16_t>(whole)); break;
    case IDL_TYP_LONG: s.bytes = bytesOf(static_cast<std::int32_t>(whole)); break;
    case IDL_TYP_UINT: s.bytes = bytesOf(static_cast<std::uint16_t>(whole)); break;
    case IDL_TYP_ULONG: s.bytes = bytesOf(static_cast<std::uint32_t>(whole)); break;
    case IDL_TYP_FLOAT: s.bytes = bytesOf(static_cast<float>(number)); break;
    case IDL_TYP_DOUBLE: s.bytes = bytesOf(number); break;
    default: break;
  }
  return s;
}

}  // namespace
}  // namespace host::detail

extern "C" {

using namespace host::detail;

int IDL_KWProcessByOffset(int argc, IDL_VPTR* argv, char* argkText, const IDL_KW_PAR* table, IDL_VPTR* plainArgs, int mask, void* buffer) {
  return fromModule([&]() -> int {
    // A list of a call in progress, or nothing usable.
    auto* argk = reinterpret_cast<KeywordList*>(argkText);
    if (refused(host::Operation::KWProcessByOffset, [&] {
          std::vector<std::string> args{argText(argc)};
          for (std::size_t i = 0; argk && keywordListLive(argk) && i < argk->entries.size(); ++i)
            args.push_back(argk->entries[i].name + "=" + argVariable(argk->entries[i].variable));
          args.push_back(argText(mask));
          return args;
        }))
      return refusalValue<int>(host::Operation::KWProcessByOffset);
    if (!buffer) tableError("the result buffer is null");
    std::size_t room = 0;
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
        if (given[i]) report(IDL_MSG_LONGJMP, HostMessage::DuplicateKeyword, {rows[i].name, routine});
        given[i] = true;
        staged.push_back(stage(i, rows[i], k.variable));
      }

    // Nothing below can fail: write zeroed values, every specified flag, then the given values.
    for (const Row& row : rows) {
      const IDL_KW_PAR& e = *row.entry;
      if (e.flags & IDL_KW_ZERO) std::memset(base + offsetOf(e.value), 0, row.width);
      std::memset(base + offsetOf(e.specified), 0, 4);
    }
    std::vector<char*> allocated;
    for (Staged& s : staged) {
      const IDL_KW_PAR& e = *rows[s.row].entry;
      if (s.text) {
        IDL_STRING str{0, 0, nullptr};
        if (!s.text->empty()) {
          str.s = allocateText(*s.text);
          str.slen = static_cast<std::int32_t>(s.text->size());
          str.stype = STRING_DYNAMIC;
          allocated.push_back(str.s);
        }
        std::memcpy(base + offsetOf(e.value), &str, sizeof str);
      } else {
        std::memcpy(base + offsetOf(e.value), s.bytes.data(), s.bytes.size());
      }
      const std::int32_t yes = 1;
      std::memcpy(base + offsetOf(e.specified), &yes, 4);
    }
    if (!allocated.empty()) {
      currentFrame().keywordGroups.push_back(std::move(allocated));
      const std::int32_t mustFree = 1;
      std::memcpy(base, &mustFree, 4);
    }
    if (plainArgs)
      for (int i = 0; i < argc; ++i) plainArgs[i] = argv[i];
    return argc;
  });
}

void IDL_KWFree(void) {
  fromModule([&] {
    if (refused(host::Operation::KWFree, [] { return std::vector<std::string>{}; })) return;
    auto& groups = currentFrame().keywordGroups;
    if (groups.empty()) return;
    for (char* text : groups.back()) releaseText(text);
    groups.pop_back();
  });
}

}  // extern "C"
