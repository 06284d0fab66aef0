/*
 * Turns values into the text shown when they are printed or described. One element at a time goes
 * through formatScalar, and the line builders and describers put its fixed-width pieces together,
 * so a change of width there moves columns everywhere. Structures recurse, each field being
 * formatted as a value of its own. A resolver set from outside supplies class names for object
 * references, and the byte layout computed here serves only the structure listing.
 */
#include "format.h"

#include "idl_c_api.h"

#include <cinttypes>
#include <cmath>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <utility>

namespace console {

namespace {

// Null until setClassNameOf is called; object references then show their number alone, as in
// <ObjHeapVar5>. One resolver serves the whole process, and a later call replaces it.
ClassNameOf classNameOf = nullptr;

// The format must match the type of value exactly, because it passes through C varargs
// unconverted. Text beyond 63 characters would be cut.
std::string printf1(const char* fmt, auto value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, fmt, value);
  return buffer;
}

// The width is a minimum and digits counts significant digits. The # flag keeps the decimal point
// and trailing zeros: 1.0 with width 13 and 6 digits gives 1.00000 after six blanks.
std::string formatReal(double d, int width, int digits) {
  char buffer[64];
  // The sign of a NaN has to come from signbit, since d < 0 is false for every NaN.
  if (std::isnan(d)) std::snprintf(buffer, sizeof buffer, "%*s", width, std::signbit(d) ? "-NaN" : "NaN");
  else if (std::isinf(d)) std::snprintf(buffer, sizeof buffer, "%*s", width, d < 0 ? "-Inf" : "Inf");
  else std::snprintf(buffer, sizeof buffer, "%#*.*g", width, digits, d);
  return buffer;
}

}  // namespace

void setClassNameOf(ClassNameOf resolver) { classNameOf = resolver; }

std::string formatScalar(const Value& v, std::size_t i, bool quoteStrings) {
  switch (v.type) {
    case Type::Byte: return printf1("%4" PRId64, v.ints[i]);
    case Type::Int: case Type::UInt: return printf1("%8" PRId64, v.ints[i]);
    case Type::Long: case Type::ULong: return printf1("%12" PRId64, v.ints[i]);
    case Type::Long64: return printf1("%22" PRId64, v.ints[i]);
    // Values from 2^63 up are held in ints as negative numbers; the cast brings back the unsigned
    // value.
    case Type::ULong64: return printf1("%22" PRIu64, static_cast<std::uint64_t>(v.ints[i]));
    case Type::Float: return formatReal(v.reals[i], 13, 6);
    case Type::Double: return formatReal(v.reals[i], 16, 8);
    case Type::Complex: return "(" + formatReal(v.reals[i], 13, 6) + "," + formatReal(v.imags[i], 13, 6) + ")";
    case Type::DComplex: return "(" + formatReal(v.reals[i], 16, 8) + "," + formatReal(v.imags[i], 16, 8) + ")";
    case Type::String: return quoteStrings ? "'" + v.strings[i] + "'" : v.strings[i];
    case Type::Struct: {
      // {       2       3 A String}: fields in free format, strings after one blank.
      const std::size_t n = v.def->tags.size();
      std::string text = "{";
      for (std::size_t t = 0; t < n; ++t) {
        // Fields of all elements lie in one flat list, element after element: with 3 tags, tag 1
        // of element 2 is fields[7].
        const Value& f = v.fields[i * n + t];
        for (std::size_t k = 0; k < f.size(); ++k) text += (f.type == Type::String ? " " : "") + formatScalar(f, k, false);
      }
      return text + "}";
    }
    case Type::Pointer: {
      const auto id = static_cast<std::uint32_t>(v.ints[i]);
      return id == 0 ? "<NullPointer>" : "<PtrHeapVar" + std::to_string(id) + ">";
    }
    case Type::ObjRef: {
      const auto id = static_cast<std::uint32_t>(v.ints[i]);
      if (id == 0) return "<NullObject>";
      std::string cls = classNameOf ? classNameOf(id) : "";
      return "<ObjHeapVar" + std::to_string(id) + (cls.empty() ? "" : "(" + cls + ")") + ">";
    }
    case Type::Undefined: break;
  }
  return "<Undefined>";
}

// Joins everything into a single line, with no wrapping and no row breaks. Separate items get no
// blank between them, so the strings a and b print as ab.
std::string formatLine(const std::vector<Value>& items) {
  std::string line;
  for (const Value& item : items) {
    const std::size_t n = item.size();
    for (std::size_t i = 0; i < n; ++i) {
      // Elements of a string array are set apart by a blank; numbers carry their own width.
      if (i > 0 && item.type == Type::String) line += ' ';
      line += formatScalar(item, i, false);
    }
  }
  return line;
}

std::string dimensionsText(const Value& v) {
  std::string text;
  for (std::size_t d : v.shape()) text += (text.empty() ? "" : ", ") + std::to_string(d);
  return "Array[" + text + "]";
}

std::vector<std::string> printLines(const std::vector<Value>& items, std::size_t width) {
  std::vector<std::string> lines;
  std::string line;
  for (const Value& item : items) {
    const std::size_t n = item.size();
    // A row is the first dimension; each row ends its line, and an empty line parts the planes.
    const std::vector<std::size_t> shape = item.shape();
    // For a 3 by 2 by 2 array, row is 3 and plane is 6: lines end after elements 3, 6, 9 and 12,
    // with an empty line after the sixth. A plane of 0 means no empty lines.
    const std::size_t row = item.array ? std::max<std::size_t>(shape[0], 1) : n;
    const std::size_t plane = shape.size() > 2 ? row * shape[1] : 0;
    for (std::size_t i = 0; i < n; ++i) {
      std::string text = formatScalar(item, i, false);
      // Elements of a string array are set apart by a blank, which counts for the width.
      if (item.array && item.type == Type::String && (i + 1) % row != 0) text += ' ';
      // Wraps between elements, never inside one. At width 80, six 12-character numbers fill 72
      // columns and the seventh starts a new line. Text wider than the limit stays whole on its
      // own line, and the empty check avoids a blank line before it.
      if (!line.empty() && line.size() + text.size() > width) lines.push_back(std::exchange(line, {}));
      line += text;
      // The last row is left to the push after the loop; ending it here too would add an empty
      // line.
      if (item.array && (i + 1) % row == 0 && i + 1 < n) {
        lines.push_back(std::exchange(line, {}));
        if (plane && (i + 1) % plane == 0) lines.emplace_back();
      }
    }
    // An array ends its line, and so does a structure (always an array in IDL).
    if (item.array || item.type == Type::Struct) lines.push_back(std::exchange(line, {}));
  }
  // Scalars still waiting in line are flushed here. With no items at all the result is one empty
  // line, so the list is never empty.
  if (!line.empty() || lines.empty()) lines.push_back(line);
  return lines;
}

// Scalars show their value in parentheses, with strings quoted, and arrays show only their
// dimensions. An undefined value leaves the parentheses empty.
std::string describeValue(const Value& v) {
  std::string type = typeName(v.type);
  if (v.array) {
    type.resize(10, ' ');
    return "<" + type + dimensionsText(v) + ">";
  }
  type.resize(9, ' ');
  return "<" + type + "(" + (v.defined() ? formatScalar(v, 0, true) : "") + ")>";
}

namespace {

// size includes alignment padding, data leaves it out, and align is the strictest alignment
// inside.
struct Layout {
  std::size_t size = 0, data = 0, align = 1;
};

// Bytes of one element as the host lays structures out: natural alignment, strings as the
// host's string descriptor, heap references as 32-bit ids.
Layout layoutOf(const Value& v) {
  Layout one;
  switch (v.type) {
    case Type::Byte: one = {1, 1, 1}; break;
    case Type::Int: case Type::UInt: one = {2, 2, 2}; break;
    case Type::Long: case Type::ULong: case Type::Float: case Type::Pointer: case Type::ObjRef: one = {4, 4, 4}; break;
    case Type::Double: case Type::Long64: case Type::ULong64: one = {8, 8, alignof(double)}; break;
    case Type::Complex: one = {8, 8, 4}; break;
    case Type::DComplex: one = {16, 16, alignof(double)}; break;
    case Type::String: one = {sizeof(IDL_STRING), sizeof(IDL_STRING), alignof(IDL_STRING)}; break;
    case Type::Struct: {
      const std::size_t n = v.def->tags.size();
      for (std::size_t t = 0; t < n; ++t) {
        const Layout f = layoutOf(v.fields[t]);
        // Rounds the offset up to the field's alignment before adding its size. A Byte followed by
        // a Long gives (1 + 3) / 4 * 4 = 4, then 8 bytes in size but 5 of data.
        one.size = (one.size + f.align - 1) / f.align * f.align + f.size;
        one.data += f.data;
        one.align = std::max(one.align, f.align);
      }
      // Pads the end so that a following element would start aligned: a Long and then a Byte take
      // 5 bytes, rounded up to 8.
      one.size = (one.size + one.align - 1) / one.align * one.align;
      break;
    }
    default: break;
  }
  const std::size_t count = v.type == Type::Struct ? 1 : v.size();
  return {one.size * count, one.data * count, one.align};
}

}  // namespace

std::string helpStructure(const Value& s) {
  char id[32];
  // An unnamed structure is identified by the low 32 bits of its definition's address, so values
  // sharing a definition show the same id, which can differ between runs.
  std::snprintf(id, sizeof id, "<%lx>", static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(s.def.get()) & 0xffffffffu));
  // Lengths are those of one element, however many s holds; s must have at least one.
  const Layout layout = layoutOf(s.element(0));
  std::string text = "** Structure " + (s.def->name.empty() ? std::string(id) : s.def->name) + ", " +
                     std::to_string(s.def->tags.size()) + " tags, length=" + std::to_string(layout.size) +
                     ", data length=" + std::to_string(layout.data) + ", refs=1:\n";
  for (std::size_t t = 0; t < s.def->tags.size(); ++t) {
    const Value& f = s.fields[t];
    std::string tag = s.def->tags[t], type = typeName(f.type);
    // Keeps at least one blank after the tag: a 20-character name takes 21 columns instead of 16.
    tag.resize(std::max<std::size_t>(tag.size() + 1, 16), ' ');
    type.resize(10, ' ');
    std::string value;
    if (f.type == Type::Struct)
      value = "-> " + (f.def->name.empty() ? std::string("<Anonymous>") : f.def->name) + " Array[" + std::to_string(f.size()) + "]";
    else if (f.array) value = dimensionsText(f);
    else value = formatScalar(f, 0, true);
    text += "   " + tag + type + value + "\n";
  }
  return text;
}

std::string helpLine(const std::string& name, const Value& v) {
  std::string line = name;
  // A name of 16 characters or more would leave no blank before the type, so the rest moves to the
  // next line, indented to the same column.
  if (line.size() >= 16) line += "\n" + std::string(16, ' ');
  else line.resize(16, ' ');
  std::string type = typeName(v.type);
  type.resize(10, ' ');
  line += type + "= ";
  // !NULL and a variable without a value both count as not defined; the null flag tells them
  // apart.
  if (!v.defined()) line += v.null ? "!NULL" : "<Undefined>";
  else if (v.type == Type::Struct)
    line += "-> " + (v.def->name.empty() ? std::string("<Anonymous>") : v.def->name) + " Array[" +
            std::to_string(v.size()) + "]";
  else if (v.array) line += dimensionsText(v);
  else line += formatScalar(v, 0, true);
  return line;
}

}  // namespace console
