// Subscripts of LIST and HASH objects: l[i], l[i:j], l[[i, j]], h[key], h[[k1, k2]], and
// assignment through them (a hash gains the key).
#include "collections.h"
#include "interpreter.h"

namespace console {

// A list is indexed by position within its size, a hash by key, so a range such as h[1:2] is
// refused for a hash.
Value Interpreter::collectionSubscript(const Collection& c, const Expr& e) {
  const std::string name = subscriptedName(*e.left);
  if (e.subscripts.size() != 1) throw Error("A LIST or HASH takes one subscript here: " + name + ".");
  const Subscript& sub = e.subscripts[0];
  if (c.isList()) {
    const Selection sel = selectDimension(sub, c.values.size(), name);
    // The flag is true only for a single scalar index, which tells l[2] apart from l[[2]] and
    // l[2:2].
    return listElements(c, sel.indices, sel.scalar && sub.kind == Subscript::Single);
  }
  if (sub.kind == Subscript::All) return newCollection(c);
  if (sub.kind != Subscript::Single) throw Error("A HASH takes a key or an array of keys as subscript: " + name + ".");
  return hashElement(c, evalDefined(*sub.first));
}

// Returns false, with nothing stored, when the target is not a plain variable that holds a
// collection.
bool Interpreter::storeCollection(const Expr& target, const Value& value) {
  if (target.left->kind != ExprKind::Variable || target.left->name[0] == '!') return false;
  const auto& vars = frames_.back().vars;
  // The name is searched for without slot(), which would create the variable.
  const auto it = vars.find(target.left->name);
  if (it == vars.end()) return false;
  Collection* c = collectionOf(*it->second);
  if (!c) return false;
  const std::string& name = target.left->name;
  if (target.subscripts.size() != 1 || target.subscripts[0].kind != Subscript::Single)
    throw Error("A LIST or HASH takes one scalar subscript or key array in an assignment here: " + name + ".");
  const Value index = evalDefined(*target.subscripts[0].first);
  // An index array pairs up with a value array; any other value is stored whole for each index. So
  // h[['a', 'b']] = 5 sets both keys to 5, while l[0] = [1, 2] puts the array into one element. An
  // empty index array stores nothing.
  for (std::size_t i = 0; i < index.size(); ++i) {
    const Value part = index.array && value.array ? value.element(i) : value;
    if (index.array && value.array && value.size() != index.size())
      throw Error("Arrays of subscripts and values must have the same number of elements: " + name + ".");
    if (c->isList()) {
      if (!isNumericType(index.type)) throw Error("LIST: Index must be a number: " + name + ".");
      storeListElement(*c, intAt(index, i), part);
    } else {
      storeHashElement(*c, index.element(i), part);
    }
  }
  return true;
}

}  // namespace console
