// Classes written in IDL: NAME__DEFINE builds {NAME, INHERITS PARENT, tags}; the console gives
// the host an instance structure of those tags (a module parent's tags included), so that the
// host's objects are the module's. Methods are looked up the superclasses, depth first;
// self.tag reads and writes the instance in the host.
#include <functional>

#include "format.h"
#include "interpreter.h"

namespace console {

// Lists a class, then its parents, each followed by its own parents. If C inherits A and B, and A
// inherits R, the chain is C, A, R, B.
std::vector<std::string> Interpreter::classChain(const std::string& cls) const {
  std::vector<std::string> chain;
  std::function<void(const std::string&, int)> visit = [&](const std::string& c, int depth) {
    // A class already in the chain is skipped, which also ends a circle of parents; the depth
    // bound protects the stack on very long chains.
    if (depth > 50 || std::find(chain.begin(), chain.end(), c) != chain.end()) return;
    chain.push_back(c);
    if (const auto it = classParents_.find(c); it != classParents_.end())
      for (const std::string& p : it->second) visit(p, depth + 1);
  };
  visit(cls, 0);
  return chain;
}

// Gives the full name CLASS::METHOD from the first class in the chain that has it, whether written
// in IDL or supplied by the host, so a class overrides its parents.
std::optional<std::string> Interpreter::findMethod(const std::string& cls, const std::string& method,
                                                   bool function) {
  for (const std::string& c : classChain(cls)) {
    const std::string full = c + "::" + method;
    if (routines_.count((function ? "F:" : "P:") + full) || host::findRoutine(full, function)) return full;
  }
  return std::nullopt;
}

// Builds the console's definition of a structure the host already knows, and registers it under
// its name so that later lookups find it.
std::shared_ptr<const StructDef> Interpreter::importHostStructure(const std::string& name) {
  auto def = std::make_shared<StructDef>();
  def->name = name;
  for (const host::StructureTag& t : host::structureTags(name)) {
    const auto type = static_cast<Type>(t.type);
    if (!isNumericType(type) && type != Type::String && type != Type::ObjRef)
      throw Error("Structure " + name + " has a tag the console cannot hold: " + t.name + ".");
    // The element count is the product of the dimensions: {2, 3} gives 6. Without dimensions it
    // stays 1, the size of a scalar.
    std::size_t count = 1;
    for (std::int32_t d : t.dims) count *= static_cast<std::size_t>(d);
    Value zero = Value::zeros(type, count, !t.dims.empty());
    if (!t.dims.empty()) zero.reshape(std::vector<std::size_t>(t.dims.begin(), t.dims.end()));
    def->tags.push_back(t.name);
    def->zero.push_back(std::move(zero));
  }
  structures_[name] = def;
  return def;
}

namespace {

// The host's instance structure for a class written in IDL, from its tags' zero values.
void defineHostStructure(const StructDef& def) {
  std::vector<std::vector<IDL_MEMINT>> dims(def.tags.size());
  std::vector<IDL_STRUCT_TAG_DEF> tags;
  for (std::size_t t = 0; t < def.tags.size(); ++t) {
    const Value& z = def.zero[t];
    if (!isNumericType(z.type) && z.type != Type::String && z.type != Type::ObjRef)
      throw Error("Tag " + def.tags[t] + " of class " + def.name + " cannot be held by an object here.");
    if (z.type == Type::Long64 || z.type == Type::ULong64)
      throw Error("Tag " + def.tags[t] + " of class " + def.name + " cannot be " + typeName(z.type) + " here.");
    if (z.array) {
      const std::vector<std::size_t> shape = z.shape();
      dims[t].push_back(static_cast<IDL_MEMINT>(shape.size()));
      for (std::size_t d : shape) dims[t].push_back(static_cast<IDL_MEMINT>(d));
    }
    tags.push_back({def.tags[t].c_str(), z.array ? dims[t].data() : nullptr, IdlTagType(static_cast<int>(z.type)), 0});
  }
  tags.push_back({nullptr, nullptr, nullptr, 0});
  if (!IDL_MakeStruct(def.name.c_str(), tags.data()))
    throw Error("The class " + def.name + " cannot be defined.");
}

}  // namespace

std::uint32_t Interpreter::newObject(const std::string& cls, std::vector<PassedArgument>& args) {
  if (!host::structureDefined(cls)) {
    const std::shared_ptr<const StructDef> def = namedStructure(cls);
    if (!host::structureDefined(cls)) defineHostStructure(*def);
  }
  // The host runs CLS::INIT itself; an INIT only a superclass has runs here.
  const bool ownInit = routineExists(cls + "::INIT");
  std::vector<PassedArgument> none;
  std::uint32_t id = 0;
  try {
    id = newHostObject(cls, ownInit ? args : none);
    checkHostCallbackError();  // an error in INIT halts in INIT; the host has freed the object
  } catch (...) {
    callbackError_.reset();
    throw;
  }
  if (id == 0 || ownInit) return id;
  const std::optional<std::string> init = findMethod(cls, "INIT", true);
  if (!init) {
    if (!args.empty()) throw Error("OBJ_NEW: Keyword or argument given, but " + cls + " has no INIT method.");
    return id;
  }
  const Slot self = std::make_shared<Value>(Value::object(id));
  bool ok = false;
  try {
    const std::optional<Value> r = invokeMethod(*init, true, self, false, args);
    ok = r && r->defined() && isNonZero(*r);
  } catch (...) {
    host::destroyObject(id);
    throw;
  }
  if (!ok) {
    host::destroyObject(id);
    return 0;
  }
  return id;
}

void Interpreter::destroyObject(std::uint32_t id) {
  const std::string cls = host::objectClass(id);
  if (cls.empty()) return;
  // The host runs CLS::CLEANUP itself; a CLEANUP only a superclass has runs here first.
  if (!routineExists(cls + "::CLEANUP"))
    if (const std::optional<std::string> cleanup = findMethod(cls, "CLEANUP", false)) {
      std::vector<PassedArgument> none;
      invokeMethod(*cleanup, false, std::make_shared<Value>(Value::object(id)), false, none);
    }
  try {
    host::destroyObject(id);
    checkHostCallbackError();  // an error in CLEANUP halts there; the object is gone all the same
  } catch (const host::CallFailed& e) {
    callbackError_.reset();
    throw Error(e.what(), true);
  } catch (...) {
    callbackError_.reset();
    throw;
  }
}

void Interpreter::requireMethodOf(std::uint32_t id) const {
  const std::string& routine = frames_.back().routine;
  const std::size_t colons = routine.find("::");
  if (colons != std::string::npos) {
    const std::vector<std::string> chain = classChain(host::objectClass(id));
    if (std::find(chain.begin(), chain.end(), routine.substr(0, colons)) != chain.end()) return;
  }
  throw Error("Object instance data is not visible outside class methods.");
}

Value Interpreter::objectTag(const Value& object, const std::string& tag) {
  const auto id = static_cast<std::uint32_t>(object.ints[0]);
  if (id == 0 || !host::objectValid(id)) throw Error("Unable to access the data of an invalid or null object.");
  requireMethodOf(id);
  std::optional<Value> v = readObjectTag(id, tag);
  if (!v) throw Error("Tag name " + tag + " is undefined for structure " + host::objectClass(id) + ".");
  return std::move(*v);
}

std::string Interpreter::objectTagName(const Value& object, const Expr& e) {
  if (!e.name.empty()) return e.name;
  const auto id = static_cast<std::uint32_t>(object.ints[0]);
  if (id == 0 || !host::objectValid(id)) throw Error("Unable to access the data of an invalid or null object.");
  requireMethodOf(id);
  // obj.(i): the instance structure is the class's named structure, so its tags give the names.
  const std::shared_ptr<const StructDef> def = namedStructure(host::objectClass(id));
  return def->tags[tagNumber(e, *def)];
}

void Interpreter::storeObjectTag(const Value& object, const std::string& tag, const Value& value) {
  const auto id = static_cast<std::uint32_t>(object.ints[0]);
  if (id == 0 || !host::objectValid(id)) throw Error("Unable to access the data of an invalid or null object.");
  requireMethodOf(id);
  if (!writeObjectTag(id, tag, value))
    throw Error("Tag name " + tag + " is undefined for structure " + host::objectClass(id) + ".");
}

}  // namespace console
