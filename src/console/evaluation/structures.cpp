// Structures: anonymous {a: 1, b: 'x'} and named {PT, x: 0.0, y: 0.0} (defined on first use,
// or by PT__DEFINE found on the path), INHERITS, {PT} zeroed, {PT, 1, 2} by position, tags by
// name (s.a) and by position (s.(i)), arrays of structures, and assignment to tags.
#include <algorithm>

#include "format.h"
#include "interpreter.h"
#include "module_registry.h"

namespace console {

namespace {

std::string shownName(const StructDef& def) { return def.name.empty() ? "<Anonymous>" : def.name; }

}  // namespace

bool Interpreter::sameStructure(const Value& a, const Value& b) {
  if (a.type != Type::Struct || b.type != Type::Struct) return false;
  if (a.def == b.def) return true;
  return !a.def->name.empty() && a.def->name == b.def->name;
}

std::shared_ptr<const StructDef> Interpreter::namedStructure(const std::string& name) {
  if (auto it = structures_.find(name); it != structures_.end()) return it->second;
  // A structure only the host knows (a module's class): its tags, zeroed.
  if (options_.modules && !options_.fuzzing) options_.modules->ensureClass(name);
  if (host::structureDefined(name)) return importHostStructure(name);
  // NAME__DEFINE defines it, compiled from name__define.pro when it is not yet.
  const std::string define = name + "__DEFINE";
  if (!routines_.count("P:" + define) && !options_.fuzzing) compileFromPath(define, false);
  if (!routines_.count("P:" + define)) {
    // A class of a module the search path misses: say so rather than name NAME__DEFINE.
    const std::string origin = options_.modules ? options_.modules->classOffPath(name) : "";
    if (!origin.empty())
      throw Error("The class " + name + " comes from the module " + origin +
                  ", which is not on the module path (--dlm-path, IDL_DLM_PATH; <IDL_DEFAULT> names that folder).");
    throw Error("Attempt to call undefined procedure: '" + define + "'.");
  }
  callRoutine(define, false, {}, nullptr);
  if (auto it = structures_.find(name); it != structures_.end()) return it->second;
  throw Error(define + " did not define the structure " + name + ".");
}

Value Interpreter::structLiteral(const Expr& e) {
  const bool hasTags = std::any_of(e.tags.begin(), e.tags.end(), [&](const std::string& t) { return !t.empty(); });
  if (!e.name.empty() && !hasTags) {
    // {PT} is a zeroed PT; {PT, 1, 2} fills its tags in order.
    const std::shared_ptr<const StructDef> def = namedStructure(e.name);
    Value s = Value::structure(def, def->zero);
    if (e.elements.empty()) return s;
    if (e.elements.size() != def->tags.size())
      throw Error("Wrong number of tags defined for structure: " + e.name + ".");
    for (std::size_t i = 0; i < e.elements.size(); ++i) {
      Value v = evalDefined(*e.elements[i]);
      assignTag(s.fields[i], v, e);
    }
    return s;
  }
  if (e.name.empty() && e.elements.empty()) return Value::nullValue();  // {} is nothing
  auto def = std::make_shared<StructDef>();
  def->name = e.name;
  std::vector<Value> fields;
  auto add = [&](const std::string& tag, Value v) {
    if (def->tagIndex(tag) != std::string::npos) throw Error("Duplicate tag definition: " + tag + ".");
    def->tags.push_back(tag);
    def->zero.push_back(zeroLike(v));
    fields.push_back(std::move(v));
  };
  for (std::size_t i = 0; i < e.elements.size(); ++i) {
    if (!e.elements[i]) {
      // INHERITS PARENT: the parent's tags come here, zeroed.
      const std::shared_ptr<const StructDef> parent = namedStructure(e.tags[i]);
      for (std::size_t t = 0; t < parent->tags.size(); ++t) add(parent->tags[t], parent->zero[t]);
      continue;
    }
    if (e.tags[i].empty()) throw Error("Structure tags must have names: " + shownName(*def) + ".");
    Value v = evalDefined(*e.elements[i]);
    add(e.tags[i], std::move(v));
  }
  if (!def->name.empty()) {
    if (const auto it = structures_.find(def->name); it != structures_.end()) {
      // A named structure keeps its first layout.
      const StructDef& known = *it->second;
      bool same = known.tags == def->tags;
      for (std::size_t t = 0; same && t < known.tags.size(); ++t)
        same = known.zero[t].type == def->zero[t].type && known.zero[t].size() == def->zero[t].size();
      if (!same) throw Error("Conflicting data structures: " + def->name + ".");
      return Value::structure(it->second, std::move(fields));
    }
    structures_[def->name] = def;
    // INHERITS makes a class's superclasses.
    for (std::size_t i = 0; i < e.elements.size(); ++i)
      if (!e.elements[i]) classParents_[def->name].push_back(e.tags[i]);
  }
  return Value::structure(def, std::move(fields));
}

std::size_t Interpreter::tagNumber(const Expr& e, const StructDef& def) {
  const Value i = evalDefined(*e.right);
  if (!isNumericType(i.type) || i.array)
    throw Error("Expression must be a scalar in this context: " + subscriptedName(*e.left) + ".");
  const std::int64_t k = intAt(i, 0);
  if (k < 0 || static_cast<std::size_t>(k) >= def.tags.size())
    throw Error("Invalid tag number for structure " + shownName(def) + ": " + std::to_string(k) + ".");
  return static_cast<std::size_t>(k);
}

std::size_t Interpreter::tagIndex(const Value& s, const Expr& e) {
  const std::string shown = subscriptedName(*e.left);
  if (s.type != Type::Struct) throw Error("Expression must be a structure in this context: " + shown + ".");
  if (e.name.empty()) return tagNumber(e, *s.def);
  const std::size_t t = s.def->tagIndex(e.name);
  if (t == std::string::npos)
    throw Error("Tag name " + e.name + " is undefined for structure " + shownName(*s.def) + ".");
  return t;
}

Value Interpreter::tagValue(const Expr& e) {
  const Value s = evalDefined(*e.left);
  if (s.type == Type::ObjRef && !s.array) return objectTag(s, objectTagName(s, e));
  const std::size_t t = tagIndex(s, e);
  const std::size_t n = s.def->tags.size(), count = s.size();
  if (!s.array) return s.fields[t];
  // arr.tag: the tag of every element, one more dimension when the tag is an array.
  Value result = Value::zeros(s.fields[t].type, 0, true);
  for (std::size_t k = 0; k < count; ++k) result.append(s.fields[k * n + t]);
  std::vector<std::size_t> shape = s.fields[t].array ? s.fields[t].shape() : std::vector<std::size_t>{};
  shape.push_back(count);
  result.reshape(shape);
  return result;
}

Value& Interpreter::reference(const Expr& e, Slot& keep) {
  if (e.kind != ExprKind::Tag) {
    keep = lvalue(e);
    return *keep;
  }
  // arr[i].tag names the tag of one element.
  if (e.left->kind == ExprKind::Index) {
    Value& array = reference(*e.left->left, keep);
    const std::size_t t = tagIndex(array, e);
    const Selection sel = select(*e.left, array.shape());
    if (sel.indices.size() != 1)
      throw Error("Assignment to a tag of several elements is not supported here: " + subscriptedName(*e.left->left) + ".");
    return array.fields[sel.indices[0] * array.def->tags.size() + t];
  }
  Value& s = reference(*e.left, keep);
  const std::size_t t = tagIndex(s, e);
  if (s.size() != 1)
    throw Error("Assignment to a tag of several elements is not supported here: " + subscriptedName(*e.left) + ".");
  return s.fields[t];
}

// arr.tag = value for an array of structures: a scalar goes to every element's tag, an
// array gives one value to each element. False when `target` is not such a tag.
bool Interpreter::storeEveryTag(const Expr& target, const Value& value) {
  Slot keep;
  Value& s = reference(*target.left, keep);
  if (s.type != Type::Struct || s.size() <= 1) return false;
  const std::size_t t = tagIndex(s, target), n = s.def->tags.size(), count = s.size();
  if (value.array && value.size() != count)
    throw Error("Conflicting data structures: " + target.name + ".");
  for (std::size_t k = 0; k < count; ++k)
    assignTag(s.fields[k * n + t], value.array ? value.element(k) : value, target);
  return true;
}

// A tag keeps its type and size: the value is converted, a scalar fills an array tag.
void Interpreter::assignTag(Value& field, const Value& value, const Expr& target) {
  const std::string shown = target.kind == ExprKind::Tag ? target.name : subscriptedName(target);
  if (field.type == Type::Struct || value.type == Type::Struct) {
    if (!sameStructure(field, value) || field.size() != value.size())
      throw Error("Conflicting data structures: " + shown + ".");
    field = value;
    return;
  }
  if (!value.defined()) throw Error("Variable is undefined: " + shown + ".");
  const Value converted = convert(value, field.type);
  if (!field.array) {
    if (converted.array) throw Error("Conflicting data structures: " + shown + ".");
    field = converted;
    return;
  }
  if (converted.array && converted.size() != field.size()) throw Error("Conflicting data structures: " + shown + ".");
  for (std::size_t i = 0; i < field.size(); ++i) {
    const std::size_t j = converted.array ? i : 0;
    if (field.type == Type::String) field.strings[i] = converted.strings[j];
    else if (isRealType(field.type)) field.reals[i] = converted.reals[j];
    else if (isComplexType(field.type)) field.reals[i] = converted.reals[j], field.imags[i] = converted.imags[j];
    else field.ints[i] = converted.ints[j];
  }
}

}  // namespace console
